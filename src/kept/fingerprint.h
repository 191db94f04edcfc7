#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// A stable 64-bit check of `data` as 16 hexadecimal digits: the same on
// every run and build, unlike std::hash. It catches damage, not forgery:
// what is kept is trusted for where it lies (see KeptFiles), not for this.
std::string checksum(std::string_view data);

// What tells one version of a set of files from another: for each file its
// path, device, inode, size, modification time (in nanoseconds) and mode,
// plus any text added. A file replaced, rewritten, touched or made
// unreadable gives another fingerprint; one that cannot be examined at all
// makes the whole fingerprint unusable.
class Fingerprint {
 public:
  // Adds one file; false (and an unusable fingerprint) when it cannot be
  // examined.
  bool addFile(const std::string& path);
  void addText(std::string_view text);

  bool usable() const { return usable_; }
  // 16 hexadecimal digits, fit for a file name.
  std::string key() const { return checksum(identity_); }

 private:
  std::string identity_;
  bool usable_ = true;
};

}  // namespace velmora
