#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Contents handed to the library as a file path of its own: a memory file
// seen through /proc/self/fd. What the library then opens is exactly what
// was checked, whatever happens to the file it came from.
class MemoryFile {
 public:
  // `contents` and then `more`: a large text and its additions are written
  // one after the other rather than joined first.
  static std::optional<MemoryFile> holding(std::string_view contents, std::string_view more = {});
  ~MemoryFile();
  MemoryFile(MemoryFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  MemoryFile& operator=(MemoryFile&&) = delete;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  // What the file holds now (the library may have written it through path()).
  std::optional<std::string> contents() const;

 private:
  explicit MemoryFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace velmora
