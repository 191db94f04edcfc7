#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/run_tool.h"

namespace velmora {
namespace {

std::string readProc(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The executable starts itself again once with the setting, under its own
// name, and then runs as asked: its arguments and its input carried over.
TEST(HugePages, TheExecutableRestartsOnceWithTheSetting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator is in use: nothing to restart for";
#endif
  testing::LiveTool tool(testing::toolPath(), {"accumulate"}, {{"GLIBC_TUNABLES", ""}});
  // glibc leaves its first setting alone visible there once it has read
  // them: the whole value is checked by the unit test.
  const std::string wanted = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
  std::string environment;
  for (int i = 0; i < 500 && environment.find(wanted) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    environment = readProc(tool.pid(), "environ");
  }
  EXPECT_NE(environment.find(wanted), std::string::npos) << "not restarted with the setting";
  EXPECT_EQ(readProc(tool.pid(), "comm"), "velmora-dictati\n");
  tool.write("{\"text\":\"hello\"}\n");
  EXPECT_NE(tool.readLine(10).find("hello"), std::string::npos);
  tool.closeInput();
  EXPECT_EQ(tool.waitForExit(10), 0);
}

// The matrix libraries' settings that they read as they load: one BLAS
// thread and OpenMP threads that wait without spinning, unless the user
// said otherwise. In every build: a sanitizer changes nothing here.
TEST(HugePages, TheRestartSetsTheMatrixLibrariesUnlessTheUserDid) {
  struct Case {
    std::map<std::string, std::string> given;
    std::vector<std::string> wanted;
  };
  std::vector<Case> cases = {{{{"OPENBLAS_NUM_THREADS", "3"}, {"OMP_WAIT_POLICY", "ACTIVE"}},
                              {"OPENBLAS_NUM_THREADS=3", "OMP_WAIT_POLICY=ACTIVE"}}};
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read on the test's own thread
  if (!std::getenv("OPENBLAS_NUM_THREADS") && !std::getenv("OMP_WAIT_POLICY")) {
    cases.push_back({{}, {"OPENBLAS_NUM_THREADS=1", "OMP_WAIT_POLICY=PASSIVE"}});
  }
  for (const Case& c : cases) {
    testing::LiveTool tool(testing::toolPath(), {"accumulate"}, c.given);
    std::string environment;
    auto holdsAll = [&] {
      for (const std::string& w : c.wanted) {
        if (environment.find(w + '\0') == std::string::npos) return false;
      }
      return true;
    };
    for (int i = 0; i < 500 && !holdsAll(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      environment = readProc(tool.pid(), "environ");
    }
    EXPECT_TRUE(holdsAll()) << c.wanted[0] << ", " << c.wanted[1];
    tool.closeInput();
    EXPECT_EQ(tool.waitForExit(10), 0);
  }
}

}  // namespace
}  // namespace velmora
