#include "system/posix_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace velmora {
namespace {

// A parent may start us with standard streams closed; the files we open
// later must not take their numbers.
TEST(PosixProcess, ClosedStandardStreamsBecomeDevNull) {
  for (int closed = STDIN_FILENO; closed <= STDERR_FILENO; ++closed) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(closed);
      posixProcess();
      int next = ::open("/proc/self/cmdline", O_RDONLY);
      char target[64] = {};
      ::readlink(("/proc/self/fd/" + std::to_string(closed)).c_str(), target, sizeof target - 1);
      ::_exit(next > STDERR_FILENO && std::string(target) == "/dev/null" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fd " << closed;
  }
}

}  // namespace
}  // namespace velmora
