#include "system/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include "system/file_io.h"

namespace velmora {

std::optional<MemoryFile> MemoryFile::holding(std::string_view contents, std::string_view more) {
  int fd = ::memfd_create("velmora", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  MemoryFile file(fd);
  if (!writeAll(fd, contents) || !writeAll(fd, more)) return std::nullopt;
  return file;
}

std::optional<std::string> MemoryFile::contents() const {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return std::nullopt;
  return readAll(fd_, size_t{1} << 30);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora
