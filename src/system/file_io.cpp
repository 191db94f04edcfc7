#include "system/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // A regular file is read into a string of its size, one byte more to see
  // the end: a file of megabytes is then not copied again at each growth
  // of the string, into fresh pages that each cost a fault.
  struct stat st;
  size_t size = 65536;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = std::min(static_cast<size_t>(st.st_size), limit) + 1;
  }
  std::string out(size, '\0');
  size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(std::min(out.size() * 2, limit + 1));
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > limit) return std::nullopt;
  }
  out.resize(used);
  return out;
}

}  // namespace velmora
