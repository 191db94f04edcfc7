#include "kept/kept_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "kept/fingerprint.h"
#include "kept/trusted_directory.h"
#include "kept/xdg.h"
#include "system/file_io.h"

namespace velmora {
namespace {

constexpr std::string_view kProgram = "velmora-dictation";
constexpr std::string_view kTemporaryMark = ".tmp-";
// A temporary file this old is left over whoever made it: a process id
// may have been given to another process since.
constexpr time_t kStaleSeconds = 3600;
// The longest header line: program, kind, version, checksum and size.
constexpr size_t kLongestHeader = 160;

// The same kind and body give the same line, so a reader rebuilds it and compares instead of
// parsing. Changing the format, a kind's name or its version therefore makes the files already
// kept unreadable.
std::string header(KeptKind kind, std::string_view body) {
  return std::string(kProgram) + " " + std::string(kind.name) + " " + std::to_string(kind.version) +
         " " + checksum(body) + " " + std::to_string(body.size()) + "\n";
}

// The directories of `relative` under velmora-dictation/, and its file
// name; nothing for a path that climbs out or has empty parts.
std::optional<std::pair<std::vector<std::string>, std::string>> split(std::string_view relative) {
  std::vector<std::string> parts{std::string(kProgram)};
  size_t start = 0;
  for (;;) {
    size_t end = relative.find('/', start);
    // For the last part `end` is npos, and substr cuts the huge length down to what is left.
    // "a/b.txt" gives the directories velmora-dictation and a, and the name b.txt.
    std::string part(relative.substr(start, end - start));
    // A leading slash makes the first part empty, so absolute paths are refused too, as are an
    // empty path and a trailing slash.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string name = parts.back();
  parts.pop_back();
  return std::pair(parts, name);
}

bool isHex(std::string_view s) {
  return s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether `name` in `dir` is a temporary file that no running writer owns:
// ours ("<name>.tmp-<pid>-<random>") whose writer is gone or that is very
// old, or one of the mkstemp names that earlier versions used
// ("<16 hex digits>[.dict].XXXXXX") and left behind when killed.
bool staleTemporary(int dir, const std::string& name, time_t now) {
  struct stat st;
  // Gives -1 for what is missing or no regular file; a link is examined itself, not followed. Both
  // callers treat a negative age as not stale.
  auto age = [&] {
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
               ? now - st.st_mtime
               : -1;
  };
  if (size_t mark = name.rfind(kTemporaryMark); mark != std::string::npos) {
    // Reads up to the next dash: "x.tmp-123-99" gives 123. Without a number it gives 0, and then
    // only the age counts.
    long pid = std::strtol(name.c_str() + mark + kTemporaryMark.size(), nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH proves it gone;
    // EPERM means it runs under another user. Zero and negative ids would address process groups,
    // and our own id may belong to another thread that is still writing.
    bool writerGone =
        pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    time_t seconds = age();
    return seconds >= 0 && (writerGone || seconds > kStaleSeconds);
  }
  std::string_view rest(name);
  // The shortest such name has 16 digits, a dot and six characters, 23 in all. With ".dict" it has
  // 28, and both cuts leave the same seven.
  if (rest.size() < 23 || !isHex(rest.substr(0, 16))) return false;
  rest.remove_prefix(16);
  if (rest.starts_with(".dict")) rest.remove_prefix(5);
  return rest.size() == 7 && rest[0] == '.' && age() > 600;
}

void removeStaleTemporaries(int dir) {
  // closedir also closes the descriptor given to fdopendir, and the caller still needs its own.
  int copy = ::dup(dir);
  if (copy < 0) return;
  DIR* entries = ::fdopendir(copy);
  if (!entries) {
    ::close(copy);
    return;
  }
  time_t now = std::time(nullptr);
  // Names are collected first and removed after the listing, so that deleting does not disturb
  // readdir.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(entries)) {
    if (staleTemporary(dir, entry->d_name, now)) stale.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const auto& name : stale) ::unlinkat(dir, name.c_str(), 0);
}

// staleTemporary reads the process id back out of this name, so the two must agree on its form.
// The random part separates writers within one process.
std::string temporaryName(const std::string& name) {
  uint32_t random = 0;
  // Does not wait for the system's random source to be ready; the clocks stand in for it then.
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    random = static_cast<uint32_t>(std::clock()) ^ static_cast<uint32_t>(std::time(nullptr));
  }
  return name + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
         std::to_string(random);
}

}  // namespace

// Held through a shared pointer, so copies of a KeptFiles report the same problem only once
// between them.
struct KeptFiles::Shared {
  Warn warn;
  std::mutex mutex;
  std::set<std::string> warned;

  void distrusted(const std::string& problem) {
    if (problem.empty() || !warn) return;
    {
      // The lock covers only the set and is released before `warn` runs, so a callback that comes
      // back here does not deadlock.
      std::lock_guard lock(mutex);
      if (!warned.insert(problem).second) return;
    }
    warn("kept files: ignored, since " + problem + "\n");
  }
};

KeptFiles::KeptFiles(std::optional<std::string> data, std::optional<std::string> state,
                     std::optional<std::string> cache, Warn warn)
    : roots_{std::move(data), std::move(state), std::move(cache)},
      shared_(std::make_shared<Shared>()) {
  shared_->warn = std::move(warn);
}

KeptFiles KeptFiles::fromEnvironment(Warn warn) {
  return KeptFiles(xdgHome(XdgBase::data), xdgHome(XdgBase::state), xdgHome(XdgBase::cache),
                   std::move(warn));
}

const std::optional<std::string>& KeptFiles::root(XdgBase base) const {
  // The constructor stores data, state, cache in this order, and the values of XdgBase must match
  // it.
  return roots_[static_cast<int>(base)];
}

std::optional<std::string> KeptFiles::pathOf(XdgBase base, std::string_view relative) const {
  if (!root(base)) return std::nullopt;
  return *root(base) + "/" + std::string(kProgram) + "/" + std::string(relative);
}

// The caller owns the descriptor returned and must close it.
int KeptFiles::openUserFile(XdgBase base, std::string_view relative, size_t limit) const {
  auto parts = split(relative);
  if (!root(base) || !parts) return -1;
  TrustedDirectory dir = openTrustedDirectory(*root(base), parts->first, false);
  shared_->distrusted(dir.problem);
  if (!dir.fd.open()) return -1;
  // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
  Fd file(
      ::openat(dir.fd.get(), parts->second.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // Examines the file that was opened, not its name, which could meanwhile stand for another file.
  struct stat st;
  if (!file.open() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (std::string why = distrust(st); !why.empty()) {
    shared_->distrusted(dir.path + "/" + parts->second + " " + why);
    return -1;
  }
  if (static_cast<size_t>(st.st_size) > limit) return -1;
  return file.release();
}

std::optional<std::string> KeptFiles::readUserFile(XdgBase base, std::string_view relative,
                                                   size_t limit) const {
  Fd file(openUserFile(base, relative, limit));
  if (!file.open()) return std::nullopt;
  return readAll(file.get(), limit);
}

std::vector<std::string> KeptFiles::listUserFolder(XdgBase base, std::string_view relative) const {
  auto parts = split(relative);
  std::vector<std::string> names;
  if (!root(base) || !parts) return names;
  // Here the last part is a folder as well, so it joins the directories to open.
  parts->first.push_back(parts->second);
  TrustedDirectory dir = openTrustedDirectory(*root(base), parts->first, false);
  shared_->distrusted(dir.problem);
  if (!dir.fd.open()) return names;
  int copy = ::dup(dir.fd.get());
  DIR* entries = copy < 0 ? nullptr : ::fdopendir(copy);
  if (!entries) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  while (dirent* entry = ::readdir(entries)) {
    // Also drops "." and "..". Subfolders are listed like files.
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The file that the link at `path` leads to, opened to append, when it is
// one the user keeps in his home, through folders only he can change, as
// a text linked into texts/ may be; never a link that leads nowhere (it
// would make a file wherever it points), nor a file outside the home
// (for root, /etc/passwd is his own).
Fd openLinkedInHome(const std::string& path) {
  std::optional<std::string> home = userHome();
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!home || !resolved) {
    std::free(resolved);
    return Fd();
  }
  const std::string target(resolved);
  std::free(resolved);
  if (!target.starts_with(*home + "/")) return Fd();
  std::vector<std::string> folders;
  std::stringstream below(target.substr(home->size() + 1));
  for (std::string part; std::getline(below, part, '/');) folders.push_back(part);
  const std::string name = folders.back();
  folders.pop_back();
  TrustedDirectory dir = openTrustedDirectory(*home, folders, false);
  if (!dir.fd.open()) return Fd();
  return Fd(::openat(dir.fd.get(), name.c_str(),
                     O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
}

}  // namespace

bool KeptFiles::appendUserFile(XdgBase base, std::string_view relative,
                               std::string_view text) const {
  auto parts = split(relative);
  if (!root(base) || !parts) return false;
  TrustedDirectory dir = openTrustedDirectory(*root(base), parts->first, true);
  shared_->distrusted(dir.problem);
  if (!dir.fd.open()) return false;
  Fd file(::openat(dir.fd.get(), parts->second.c_str(),
                   O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!file.open() && errno == ELOOP) file = openLinkedInHome(dir.path + "/" + parts->second);
  struct stat st;
  if (!file.open() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !distrust(st).empty()) {
    return false;
  }
  // All or nothing: a write cut short (a full disk) is taken back, so that
  // the next text is not glued onto a fragment; one that an earlier crash
  // left unended starts a line of its own.
  std::string whole;
  char last = '\n';
  if (st.st_size > 0 && ::pread(file.get(), &last, 1, st.st_size - 1) != 1) return false;
  if (last != '\n') whole.push_back('\n');
  whole.append(text);
  if (writeAll(file.get(), whole)) return true;
  if (::ftruncate(file.get(), st.st_size) != 0) {
    // Nothing more can be done; the caller says that learning failed.
  }
  return false;
}

bool KeptFiles::remove(XdgBase base, std::string_view relative) const {
  auto parts = split(relative);
  if (!root(base) || !parts) return false;
  TrustedDirectory dir = openTrustedDirectory(*root(base), parts->first, false);
  shared_->distrusted(dir.problem);
  return dir.fd.open() && ::unlinkat(dir.fd.get(), parts->second.c_str(), 0) == 0;
}

// Unlike distrusted, passes on a repeated line every time.
void KeptFiles::report(const std::string& line) const {
  if (shared_->warn) shared_->warn(line + "\n");
}

namespace {

// Where the body of a kept file of `kind` starts, when its header says so
// of it.
std::optional<size_t> bodyOf(std::string_view whole, KeptKind kind, size_t limit) {
  size_t end = whole.find('\n');
  // A newline at index 159 ends a header of 160 bytes, the longest accepted.
  if (end == std::string_view::npos || end >= kLongestHeader) return std::nullopt;
  std::string_view body = whole.substr(end + 1);
  // The line rebuilt from the body must be identical, so another kind or version, a cut file or a
  // changed byte all give nothing. The size is tested first, which spares the checksum for a body
  // that is too long.
  if (body.size() > limit || whole.substr(0, end + 1) != header(kind, body)) return std::nullopt;
  return end + 1;
}

}  // namespace

std::optional<std::string> KeptFiles::read(XdgBase base, std::string_view relative, KeptKind kind,
                                           size_t limit) const {
  // The limit is for the body, so the file may be longer by a header; bodyOf then holds the body
  // to the exact limit.
  auto text = readUserFile(base, relative, limit + kLongestHeader);
  if (!text) return std::nullopt;
  std::optional<size_t> body = bodyOf(*text, kind, limit);
  if (!body) return std::nullopt;
  text->erase(0, *body);
  return text;
}

std::optional<FileBytes> KeptFiles::map(XdgBase base, std::string_view relative, KeptKind kind,
                                        size_t limit) const {
  // Kept files are replaced by rename, never rewritten in place: one
  // mapped does not shrink under the mapping.
  Fd file(openUserFile(base, relative, limit + kLongestHeader));
  if (!file.open()) return std::nullopt;
  std::optional<FileBytes> whole = FileBytes::map(file.get(), limit + kLongestHeader);
  if (!whole) return std::nullopt;
  // The checksum reads every byte of the mapping once, here.
  std::optional<size_t> body = bodyOf(whole->view(), kind, limit);
  if (!body) return std::nullopt;
  return whole->slice(*body, std::string_view::npos);
}

bool KeptFiles::write(XdgBase base, std::string_view relative, KeptKind kind,
                      std::string_view body) const {
  auto parts = split(relative);
  if (!root(base) || !parts) return false;
  TrustedDirectory dir = openTrustedDirectory(*root(base), parts->first, true);
  shared_->distrusted(dir.problem);
  if (!dir.fd.open()) return false;
  removeStaleTemporaries(dir.fd.get());

  const std::string& name = parts->second;
  // Lies in the same directory as its target, since a rename cannot cross file systems.
  std::string temporary = temporaryName(name);
  Fd file(::openat(dir.fd.get(), temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.open()) return false;
  // The mode asked for is masked by the umask; owner-only is what counts.
  bool written = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), header(kind, body)) &&
                 writeAll(file.get(), body) && ::fsync(file.get()) == 0;
  // Closes even when writing failed, and counts an error on closing as a failure. release() keeps
  // the destructor from closing it again.
  written = ::close(file.release()) == 0 && written;
  // The rename swaps the file in one step, so a reader finds the old one or the new one, whole. It
  // comes after fsync, or a crash could leave the new name on incomplete data. On failure the old
  // file remains and the temporary one is removed.
  if (!written || ::renameat(dir.fd.get(), temporary.c_str(), dir.fd.get(), name.c_str()) != 0) {
    ::unlinkat(dir.fd.get(), temporary.c_str(), 0);
    return false;
  }
  ::fsync(dir.fd.get());
  return true;
}

}  // namespace velmora
