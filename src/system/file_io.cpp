#include "system/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string systemError(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may or may not be put in the buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::optional<std::string> readAll(int fd, size_t limit) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    if (out.size() + static_cast<size_t>(n) > limit) return std::nullopt;
    out.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace velmora
