#include "system/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace velmora {
namespace {

std::string bytes(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + i % 23);
  return out;
}

// A file sized around the read's first guess and its growth; read whole
// when within the limit, not at all past it.
TEST(ReadAll, FilesAndPipesWholeOrNotAtAll) {
  struct Case {
    size_t size, limit;
    bool whole;
  };
  const Case cases[] = {{0, 0, true},
                        {1, 1, true},
                        {65535, 65535, true},
                        {65536, 65536, true},
                        {65537, 65537, true},
                        {200000, 1 << 20, true},
                        {200000, 199999, false},
                        {65537, 65536, false},
                        {1, 0, false}};
  for (const Case& c : cases) {
    const std::string data = bytes(c.size);
    char path[] = "/tmp/velmora-read-all.XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    ASSERT_TRUE(writeAll(fd, data));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    auto read = readAll(fd, c.limit);
    ::close(fd);
    EXPECT_EQ(read.has_value(), c.whole) << "file of " << c.size << ", limit " << c.limit;
    if (read && c.whole) {
      EXPECT_TRUE(*read == data) << "file of " << c.size;
    }

    // A pipe has no size to go by. Each case's limit is passed only at the
    // last byte, so the writer never waits on a reader gone.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      writeAll(ends[1], data);
      ::close(ends[1]);
    });
    read = readAll(ends[0], c.limit);
    ::close(ends[0]);
    writer.join();
    EXPECT_EQ(read.has_value(), c.whole) << "pipe of " << c.size << ", limit " << c.limit;
    if (read && c.whole) {
      EXPECT_TRUE(*read == data) << "pipe of " << c.size;
    }
  }
}

}  // namespace
}  // namespace velmora
