#include "speech/declared_sizes.h"

#include <fcntl.h>
#include <unistd.h>

#include "system/file_io.h"

namespace velmora {

bool declaredSizeHolds(std::string_view name, std::string_view contents,
                       const std::vector<SizedFormat>& formats) {
  for (const auto& format : formats) {
    if (format.matches(name, contents)) return format.holds(contents);
  }
  return true;
}

bool declaredSizeHolds(const std::string& path, const std::vector<SizedFormat>& formats) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  auto contents = readAll(fd, size_t{1} << 31);
  ::close(fd);
  return contents && declaredSizeHolds(path, *contents, formats);
}

}  // namespace velmora
