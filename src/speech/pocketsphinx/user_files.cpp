/*
 * Finds the per-user directories and reads, replaces and identifies files by path. Failures come
 * back as false or nothing, never as an error message. replaceFile() prepares the new contents
 * under a temporary name and renames it last, so a reader opening the path gets either the old
 * file or the new one.
 */
#include "speech/pocketsphinx/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

std::optional<std::string> baseDirectory(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Relative paths are to be ignored, as if the variable were unset.
  if (value && value[0] == '/') return std::string(value) + "/velmora-dictation";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/" + fallback + "/velmora-dictation";
  return std::nullopt;
}

bool writeAll(int fd, const std::string& contents) {
  const char* p = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop advances by what it took; an interrupted
    // call is simply repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> stateDirectory() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }

std::optional<std::string> cacheDirectory() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }

bool replaceFile(const std::string& path, const std::string& contents) {
  // The directories made here are ours alone; existing ones keep their
  // mode.
  std::string directory;
  const std::string parent = std::filesystem::path(path).parent_path();
  // Makes each level from the top: for "/a/b/c" it tries "/a", "/a/b" and then "/a/b/c", where
  // find returns npos and the loop ends. A path without a directory part fails here, as mkdir
  // rejects an empty name.
  for (size_t at = 0; at != std::string::npos;) {
    at = parent.find('/', at + 1);
    directory = parent.substr(0, at);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string temporary = path + ".XXXXXX";
  // mkstemp makes the file 0600 whatever the umask.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Synced before the rename, so that after a crash the final name does not point at contents that
  // never reached the disk.
  bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is closed even when writing failed.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> readSmallFile(const std::string& path, size_t limit) {
  // O_NONBLOCK: a FIFO put in the file's place must not hang the reader.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<std::string> contents;
  // Checked on the open descriptor rather than the path, so the type and size belong to the very
  // file that is read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= limit) {
    std::string buffer(static_cast<size_t>(st.st_size), '\0');
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A file that shrank since fstat gives nothing rather than a padded buffer; an empty file
    // gives an empty string.
    if (n == st.st_size) contents = std::move(buffer);
  }
  ::close(fd);
  return contents;
}

std::optional<std::string> fileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // The nanoseconds are not padded, yet times stay distinct: 5 s and 7 ns gives "5.7", while 5.7 s
  // gives "5.700000000".
  return path + ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
         std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
         std::to_string(st.st_mtim.tv_nsec);
}

std::string fileKey(const std::string& key) {
  // FNV-1a, 64 bits: stable across runs and builds, unlike std::hash.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits and the terminator; zero padding keeps the names equally long.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace velmora
