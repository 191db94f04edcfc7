#include "hub/hub_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "hub/content_digest.h"
#include "hub/hub_cache.h"
#include "hub/shared_libraries.h"
#include "kept/trusted_directory.h"
#include "system/file_io.h"

namespace velmora::hub {
namespace {

// REQUIRES: curlCalls() is not null (downloadModel() checks).
const CurlCalls& calls() { return *curlCalls(); }

struct CurlDeleter {
  void operator()(CURL* handle) const { calls().cleanup(handle); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

struct ListDeleter {
  void operator()(curl_slist* list) const { calls().slistFreeAll(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What a HEAD request says of one file.
struct Head {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string error;                           // a transfer that failed
};

// The parts one after another: one allocation for a whole message.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(user);
  std::string line(data, size * count);
  // A new response (after a redirect or a 100) starts a new set.
  if (line.starts_with("HTTP/")) headers.clear();
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.pop_back();
    }
    headers[lower(line.substr(0, colon))] = value;
  }
  return size * count;
}

size_t ignoreBody(char*, size_t size, size_t count, void*) { return size * count; }

// Settings that every request shares: a name, time limits that end a
// stalled transfer rather than hang, and the token for the endpoint (curl
// does not send a custom authorization header on to another host after a
// redirect).
HeaderList prepare(CURL* curl, const std::string& url, const HubSettings& settings) {
  calls().setopt(curl, CURLOPT_URL, url.c_str());
  calls().setopt(curl, CURLOPT_USERAGENT, "velmora-dictation");
  calls().setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  calls().setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  calls().setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  calls().setopt(curl, CURLOPT_NOSIGNAL, 1L);
  calls().setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  calls().setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
  HeaderList headers;
  if (settings.token) {
    headers.reset(
        calls().slistAppend(nullptr, ("Authorization: Bearer " + *settings.token).c_str()));
  }
  calls().setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  return headers;
}

Head head(const std::string& url, const HubSettings& settings, bool follow) {
  Head result;
  Curl curl(calls().init());
  if (!curl) {
    result.error = "libcurl could not start";
    return result;
  }
  HeaderList list = prepare(curl.get(), url, settings);
  calls().setopt(curl.get(), CURLOPT_NOBODY, 1L);
  calls().setopt(curl.get(), CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  calls().setopt(curl.get(), CURLOPT_HEADERFUNCTION, collectHeader);
  calls().setopt(curl.get(), CURLOPT_HEADERDATA, &result.headers);
  calls().setopt(curl.get(), CURLOPT_WRITEFUNCTION, ignoreBody);
  CURLcode code = calls().perform(curl.get());
  if (code != CURLE_OK) {
    result.error = calls().strerror(code);
    return result;
  }
  calls().getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

std::string header(const Head& h, const std::string& name) {
  auto it = h.headers.find(name);
  return it == h.headers.end() ? std::string() : it->second;
}

// An etag as the hub's tools keep it: no weak mark, no quotes.
std::string plainEtag(std::string etag) {
  if (etag.starts_with("W/")) etag.erase(0, 2);
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
    etag = etag.substr(1, etag.size() - 2);
  return etag;
}

struct Transfer {
  int fd;
  std::string error;  // of the disk
  uint64_t offset;    // bytes that were there before this transfer
  long status = 0;
  bool started = false;
  const ProgressHandler* progress;
  FileProgress* state;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (!t.started) {
    t.started = true;
    // A server that ignores the range sends the whole file: start over.
    if (t.offset > 0 && t.status == 200) {
      if (::ftruncate(t.fd, 0) != 0 || ::lseek(t.fd, 0, SEEK_SET) != 0) {
        t.error = systemError(errno);
        return 0;
      }
      t.offset = 0;
    }
  }
  if (!writeAll(t.fd, std::string_view(data, size * count))) {
    t.error = systemError(errno);
    return 0;
  }
  return size * count;
}

size_t noteStatus(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    size_t space = line.find(' ');
    if (space != std::string_view::npos)
      t.status = std::atol(std::string(line.substr(space + 1, 3)).c_str());
  }
  return size * count;
}

int reportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.progress && *t.progress) {
    t.state->done = t.offset + static_cast<uint64_t>(now);
    if (total > 0)
      t.state->total = std::max(t.state->total, t.offset + static_cast<uint64_t>(total));
    (*t.progress)(*t.state);
  }
  return 0;
}

// Fetches `url` onto the end of the file open as `fd`; an error line or
// empty.
std::string fetch(const std::string& url, int fd, const HubSettings& settings,
                  const ProgressHandler& progress, FileProgress& state) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return systemError(errno);
  Transfer t{fd, {}, static_cast<uint64_t>(st.st_size), 0, false, &progress, &state};
  if (::lseek(fd, 0, SEEK_END) < 0) return systemError(errno);
  Curl curl(calls().init());
  if (!curl) return "libcurl could not start";
  HeaderList list = prepare(curl.get(), url, settings);
  calls().setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  calls().setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
  calls().setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  const std::string range = std::to_string(t.offset) + "-";
  if (t.offset > 0) calls().setopt(curl.get(), CURLOPT_RANGE, range.c_str());
  calls().setopt(curl.get(), CURLOPT_HEADERFUNCTION, noteStatus);
  calls().setopt(curl.get(), CURLOPT_HEADERDATA, &t);
  calls().setopt(curl.get(), CURLOPT_WRITEFUNCTION, writeBody);
  calls().setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  calls().setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  calls().setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, reportProgress);
  calls().setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
  CURLcode code = calls().perform(curl.get());
  if (!t.error.empty()) return "could not write: " + t.error;
  // A range past the end (the file is whole already) is no failure: the
  // digest decides.
  if (code == CURLE_HTTP_RETURNED_ERROR && t.status == 416) return {};
  if (code != CURLE_OK) return calls().strerror(code);
  return {};
}

// Makes `root` and the folders above it that are missing, owner-only.
void makeRoot(const std::string& root) {
  for (size_t slash = root.find('/', 1);; slash = root.find('/', slash + 1)) {
    ::mkdir(root.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

// Writes `text` as `name` in `dir`, whole or not at all.
bool replaceFile(int dir, const std::string& name, const std::string& text) {
  const std::string temporary = "." + name + ".tmp-" + std::to_string(::getpid());
  Fd fd(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                 0600));
  if (!fd.open()) return false;
  const bool ok = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  fd = Fd();
  if (!ok || ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return false;
  }
  return true;
}

// Links `name` in `dir` to `target`, replacing what was there.
bool replaceLink(int dir, const std::string& name, const std::string& target) {
  const std::string temporary = "." + name + ".link-" + std::to_string(::getpid());
  ::unlinkat(dir, temporary.c_str(), 0);
  if (::symlinkat(target.c_str(), dir, temporary.c_str()) != 0) return false;
  if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

HubSettings HubSettings::fromEnvironment() {
  HubSettings s;
  // NOLINTBEGIN(concurrency-mt-unsafe): read once, before any thread
  if (const char* endpoint = std::getenv("HF_ENDPOINT"); endpoint && *endpoint) {
    s.endpoint = endpoint;
    while (!s.endpoint.empty() && s.endpoint.back() == '/') s.endpoint.pop_back();
  }
  if (const char* token = std::getenv("HF_TOKEN"); token && *token) s.token = token;
  if (const char* offline = std::getenv("HF_HUB_OFFLINE")) {
    const std::string v = lower(offline);
    s.offline = v == "1" || v == "true" || v == "yes" || v == "on";
  }
  // NOLINTEND(concurrency-mt-unsafe)
  return s;
}

std::variant<std::string, std::string> downloadModel(const std::string& root,
                                                     const std::string& repo,
                                                     const std::string& revision,
                                                     const std::vector<std::string>& files,
                                                     const HubSettings& settings,
                                                     const ProgressHandler& progress) {
  using Result = std::variant<std::string, std::string>;
  auto fail = [](std::string line) { return Result(std::in_place_index<1>, std::move(line)); };
  if (!validRepoName(repo)) return fail(repo + ": not a model name (ORG/NAME)");
  if (!validRevision(revision)) return fail(revision + ": not a revision");
  if (settings.offline) return fail(repo + ": HF_HUB_OFFLINE is set, so nothing is fetched");
  if (!curlCalls()) return fail("libcurl (libcurl.so.4) could not be loaded");
  if (!digestCalls()) return fail("OpenSSL's libcrypto.so.3 could not be loaded");

  makeRoot(root);
  const std::string folder = repoFolder(repo);
  TrustedDirectory blobs = openTrustedDirectory(root, {folder, "blobs"}, true);
  if (!blobs.fd.open())
    return fail(blobs.problem.empty() ? root + ": cannot be made" : blobs.problem);

  std::string commit;
  std::vector<std::pair<std::string, std::string>> linked;  // file, etag
  for (const std::string& file : files) {
    const std::string url = join({settings.endpoint, "/", repo, "/resolve/", revision, "/", file});
    auto failed = [&](std::string_view why) { return fail(join({repo, ": ", file, ": ", why})); };
    // Not followed at first: the hub answers a large file with a redirect
    // to its store and names the file's digest on that answer.
    Head h = head(url, settings, false);
    if (h.error.empty() && h.status >= 300 && h.status < 400 &&
        header(h, "x-linked-etag").empty()) {
      h = head(url, settings, true);  // a renamed repository, say
    }
    if (!h.error.empty()) return failed(h.error);
    // The hub answers 401 for a model that does not exist as for one that
    // is private: it does not tell the two apart.
    if (h.status == 401) {
      return failed(join({"no such model on ", settings.endpoint,
                          settings.token ? ", or HF_TOKEN may not read it"
                                         : ", or it is private (set HF_TOKEN)"}));
    }
    if (h.status == 403) {
      return failed(join({"refused by ", settings.endpoint,
                          " (a gated model: accept its terms on the hub and set HF_TOKEN)"}));
    }
    if (h.status == 404) return failed(join({"no such model or file on ", settings.endpoint}));
    if (h.status >= 400) return failed(join({"the hub answered ", std::to_string(h.status)}));
    std::string etag = plainEtag(header(h, "x-linked-etag"));
    if (etag.empty()) etag = plainEtag(header(h, "etag"));
    if (!checkableEtag(etag)) return failed("the hub names no digest to check it by");
    const std::string fileCommit = header(h, "x-repo-commit");
    if (!validRevision(fileCommit)) return failed("the hub names no commit");
    if (commit.empty()) commit = fileCommit;
    if (commit != fileCommit)
      return fail(repo + ": changed on the hub while it was fetched; try again");

    // One process at a time fetches a blob: two appending to the same
    // .incomplete file would damage it. The lock is where the hub's own
    // tools take theirs, so they wait for us and we for them.
    Fd lock;
    if (TrustedDirectory locks = openTrustedDirectory(root, {".locks", folder}, true);
        locks.fd.open()) {
      lock = Fd(::openat(locks.fd.get(), (etag + ".lock").c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
      while (lock.open() && ::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    FileProgress state{file, 0, 0, false, false};
    bool inPlace = false;
    {
      Fd existing(::openat(blobs.fd.get(), etag.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      struct stat st;
      if (existing.open() && ::fstat(existing.get(), &st) == 0 && S_ISREG(st.st_mode) &&
          distrust(st).empty() && holdsContent(existing.get(), etag)) {
        inPlace = true;
        state.cached = true;
        state.done = state.total = static_cast<uint64_t>(st.st_size);
      }
    }
    // Two tries: a transfer that ends with the wrong bytes (a damaged
    // partial file, a proxy's page) is fetched once more from scratch.
    for (int attempt = 0; !inPlace && attempt < 2; ++attempt) {
      const std::string partial = etag + ".incomplete";
      Fd fd(::openat(blobs.fd.get(), partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                     0600));
      if (!fd.open()) return fail(blobs.path + "/" + partial + ": " + systemError(errno));
      struct stat st;
      if (::fstat(fd.get(), &st) != 0 || !distrust(st).empty()) {
        return fail(blobs.path + "/" + partial + ": not this user's own file");
      }
      if (std::string error = fetch(url, fd.get(), settings, progress, state); !error.empty()) {
        return failed(error);
      }
      if (::fsync(fd.get()) != 0)
        return fail(blobs.path + "/" + partial + ": " + systemError(errno));
      if (holdsContent(fd.get(), etag)) {
        if (::renameat(blobs.fd.get(), partial.c_str(), blobs.fd.get(), etag.c_str()) != 0) {
          return fail(blobs.path + "/" + etag + ": " + systemError(errno));
        }
        inPlace = true;
      } else {
        ::unlinkat(blobs.fd.get(), partial.c_str(), 0);
      }
    }
    if (!inPlace) return failed("what came does not match its digest, twice");
    state.finished = true;
    if (progress) progress(state);
    linked.emplace_back(file, etag);
  }

  TrustedDirectory snapshot = openTrustedDirectory(root, {folder, "snapshots", commit}, true);
  if (!snapshot.fd.open())
    return fail(snapshot.problem.empty() ? root + ": cannot be made" : snapshot.problem);
  for (const auto& [file, etag] : linked) {
    if (!replaceLink(snapshot.fd.get(), file, "../../blobs/" + etag)) {
      return fail(snapshot.path + "/" + file + ": " + systemError(errno));
    }
  }
  TrustedDirectory refs = openTrustedDirectory(root, {folder, "refs"}, true);
  if (!refs.fd.open() || !replaceFile(refs.fd.get(), revision, commit)) {
    return fail(root + "/" + folder + "/refs/" + revision + ": cannot be written");
  }
  return Result(std::in_place_index<0>, snapshot.path);
}

}  // namespace velmora::hub
