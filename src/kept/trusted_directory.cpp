/*
 * Walks from a root directory down a list of names, checking owner and mode on each open
 * descriptor before going a level deeper. The result gets its descriptor only after the last
 * check. A failed check leaves a reason instead; a failed open leaves neither.
 */
#include "kept/trusted_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

std::string distrust(const struct stat& st) {
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  // Mode 0775 fails on its group bit; 0755 passes.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "is writable by others";
  return {};
}

TrustedDirectory openTrustedDirectory(const std::string& root,
                                      const std::vector<std::string>& components, bool create) {
  TrustedDirectory out;
  out.path = root;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  Fd dir(::open(root.c_str(), kFlags));
  // The base directory itself is made when missing, not the folders above
  // it: a base whose parent is gone (a home being removed) is no place to
  // leave files in.
  if (!dir.open() && errno == ENOENT && create && ::mkdir(root.c_str(), 0700) == 0) {
    dir = Fd(::open(root.c_str(), kFlags));
  }
  for (size_t i = 0;; ++i) {
    if (!dir.open()) return out;
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) return out;
    if (std::string why = distrust(st); !why.empty()) {
      out.problem = out.path + " " + why;
      return out;
    }
    // Leaving only after the check covers the last directory too: two components give three
    // checks.
    if (i == components.size()) break;
    const std::string& name = components[i];
    out.path += "/" + name;
    Fd next(::openat(dir.get(), name.c_str(), kFlags));
    // With EEXIST another process made it first; it is opened and checked like the rest.
    if (!next.open() && errno == ENOENT && create &&
        (::mkdirat(dir.get(), name.c_str(), 0700) == 0 || errno == EEXIST)) {
      next = Fd(::openat(dir.get(), name.c_str(), kFlags));
    }
    // The parent closes here, once openat is done with it.
    dir = std::move(next);
  }
  out.fd = std::move(dir);
  return out;
}

}  // namespace velmora
