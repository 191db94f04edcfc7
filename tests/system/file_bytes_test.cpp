#include "system/file_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/run_tool.h"

namespace velmora {
namespace {

// The memory that this process holds of the mapping that `at` lies in,
// in KiB, from /proc/self/smaps.
long residentKiB(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<uintptr_t>(at);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
      inside = from <= address && address < to;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

// What is forgotten stays the same bytes; a mapping gives its pages back,
// and bytes held in a string are left alone.
TEST(FileBytes, ForgottenBytesStayReadable) {
  testing::TempDir dir;
  std::string text(size_t{4} << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  const std::string path = dir / "four-mb";
  std::ofstream(path, std::ios::binary) << text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::optional<FileBytes> mapped = FileBytes::map(fd, text.size());
  ::close(fd);
  ASSERT_TRUE(mapped);
  const long before = residentKiB(mapped->view().data());
  EXPECT_GE(before, 4000);
  // Not on page boundaries: the pages partly outside stay.
  mapped->forget(mapped->view().substr(100, text.size() - 200));
  EXPECT_LE(residentKiB(mapped->view().data()), 8);
  EXPECT_EQ(mapped->view(), text);

  const FileBytes held(text);
  held.forget(held.view());
  EXPECT_EQ(held.view(), text);
}

}  // namespace
}  // namespace velmora
