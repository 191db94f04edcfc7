// Every test process keeps what the program stores between runs in a
// state directory of its own, so that no test learns from another and
// none writes under the user's home. The cache is shared by the build.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

struct UserDirectories {
  UserDirectories() {
    char pattern[] = "/tmp/velmora-test-state.XXXXXX";
    if (::mkdtemp(pattern)) state = pattern;
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", VELMORA_TEST_CACHE, 1);
  }
  ~UserDirectories() {
    std::error_code error;
    if (!state.empty()) std::filesystem::remove_all(state, error);
  }
  std::string state;
} directories;

}  // namespace
