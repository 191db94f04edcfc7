#include "hub/hub_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "kept/trusted_directory.h"
#include "kept/xdg.h"
#include "system/file_io.h"

namespace velmora::hub {
namespace {

// An absolute path from the environment, or nothing.
std::optional<std::string> absoluteVariable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start only
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

bool validPart(std::string_view part) {
  if (part.empty() || part.size() > 96 || part.front() == '.' || part.front() == '-') return false;
  if (part.find("..") != std::string_view::npos) return false;
  for (char c : part) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> hubCacheRoot() {
  if (auto cache = absoluteVariable("HF_HUB_CACHE")) return cache;
  if (auto home = absoluteVariable("HF_HOME")) return *home + "/hub";
  if (auto cache = xdgHome(XdgBase::cache)) return *cache + "/huggingface/hub";
  return std::nullopt;
}

bool validRepoName(std::string_view repo) {
  size_t slash = repo.find('/');
  if (slash == std::string_view::npos) return validPart(repo);
  return validPart(repo.substr(0, slash)) && validPart(repo.substr(slash + 1));
}

std::string repoFolder(std::string_view repo) {
  std::string folder = "models--";
  for (char c : repo) {
    if (c == '/') {
      folder += "--";
    } else {
      folder += c;
    }
  }
  return folder;
}

bool validRevision(std::string_view revision) { return validPart(revision); }

std::optional<std::string> findSnapshot(const std::string& root, std::string_view repo,
                                        std::string_view revision,
                                        const std::vector<std::string>& files, std::string* why) {
  if (!validRepoName(repo) || !validRevision(revision)) return std::nullopt;
  const std::string folder = repoFolder(repo);
  // refs/<revision> names the commit; a commit can also be asked for
  // directly.
  std::string commit(revision);
  {
    TrustedDirectory refs = openTrustedDirectory(root, {folder, "refs"}, false);
    if (!refs.problem.empty()) {
      if (why) *why = refs.problem;
      return std::nullopt;
    }
    if (refs.fd.open()) {
      Fd ref(::openat(refs.fd.get(), std::string(revision).c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      struct stat st;
      if (ref.open() && ::fstat(ref.get(), &st) == 0 && S_ISREG(st.st_mode) &&
          distrust(st).empty()) {
        if (std::optional<std::string> text = readAll(ref.get(), 256)) {
          while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
          if (validRevision(*text)) commit = *text;
        }
      }
    }
  }
  TrustedDirectory snapshot = openTrustedDirectory(root, {folder, "snapshots", commit}, false);
  if (!snapshot.fd.open()) {
    if (why && !snapshot.problem.empty()) *why = snapshot.problem;
    return std::nullopt;
  }
  // The blobs that the links reach must be as safe from others.
  TrustedDirectory blobs = openTrustedDirectory(root, {folder, "blobs"}, false);
  if (!blobs.problem.empty()) {
    if (why) *why = blobs.problem;
    return std::nullopt;
  }
  for (const std::string& file : files) {
    // The hub's own links point into ../../blobs: followed, and the file
    // they reach must pass the same checks.
    struct stat st;
    if (::fstatat(snapshot.fd.get(), file.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      return std::nullopt;
    }
    if (std::string problem = distrust(st); !problem.empty()) {
      if (why) *why = snapshot.path + "/" + file + " " += problem;
      return std::nullopt;
    }
  }
  return snapshot.path;
}

}  // namespace velmora::hub
