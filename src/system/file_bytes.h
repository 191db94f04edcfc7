#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Bytes of a file, held in a string or, for a large file read whole, in a
// private read-only mapping of it. Reading megabytes with read() fills as
// much fresh memory, a page fault every 4 KB (about 4 ms a megabyte here);
// a mapping of what the page cache holds costs next to nothing. Copies
// share what they hold.
//
// A mapped file must not shrink while it is mapped (reading past its new
// end is a SIGBUS): map only files that are replaced by rename, never
// rewritten in place.
class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::string text);
  // The whole of the regular file open as `fd`, when it holds at most
  // `limit` bytes. `populate`: every page is read in at once (one call
  // rather than a fault a page); without it, pages are read as they are
  // touched, and a part never touched costs no memory.
  static std::optional<FileBytes> map(int fd, size_t limit, bool populate = true);

  std::string_view view() const { return view_; }
  // `length` bytes from `offset` of what this holds, sharing it.
  FileBytes slice(size_t offset, size_t length) const;

  // For a mapped file: gives back the memory of the whole pages within
  // `part` (a part of view()), which stay readable and are read from the
  // file again if touched. A pass over a large file then costs the memory
  // of what it holds at a time, not of the file. Nothing for bytes held
  // in a string.
  void forget(std::string_view part) const;

 private:
  std::shared_ptr<const void> holder_;
  std::string_view view_;
  bool mapped_ = false;
};

}  // namespace velmora
