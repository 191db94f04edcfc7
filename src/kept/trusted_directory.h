#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace velmora {

// A file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Why what `st` describes cannot be trusted with this user's kept files
// ("belongs to another user", "is writable by others"), or empty when it
// can.
std::string distrust(const struct stat& st);

// A directory opened through a chain of directories that this user alone
// can change.
struct TrustedDirectory {
  Fd fd;                // open when the whole chain is trusted
  std::string path;     // the directory's path
  std::string problem;  // "<path> <why>" for the first untrusted link
};

// Opens `root`, then each of `components` below it in turn, each through
// the one before (no path is looked up twice, so nothing can be swapped
// between the check and the use). Each must be a directory that passes
// distrust(). A missing one is made, owner-only, when `create` (the root
// too, but not its parents); otherwise the result is neither open nor a
// problem.
TrustedDirectory openTrustedDirectory(const std::string& root,
                                      const std::vector<std::string>& components, bool create);

}  // namespace velmora
