// Every test gets XDG data, state and cache directories of its own, made
// before it starts and removed after it ends: no test learns from another
// or depends on what an earlier one left, so each passes alone, in any
// order, in a fresh build folder, and none writes under the user's home.
// Linked into each test binary (not the support library), so that its
// listener is always registered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <string>

namespace {

class TestDirectories : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    char pattern[] = "/tmp/velmora-test-home.XXXXXX";
    if (!::mkdtemp(pattern)) return;
    root_ = pattern;
    // The hub's cache too, so that no test finds a model by chance; the
    // shared one stays known to the tests that fetch models into it.
    for (auto [variable, folder] : {std::pair{"XDG_DATA_HOME", "data"},
                                    {"XDG_STATE_HOME", "state"},
                                    {"XDG_CACHE_HOME", "cache"},
                                    {"HF_HUB_CACHE", "hub"}}) {
      // Between tests: no thread of the program under test runs.
      ::setenv(variable, (root_ + "/" + folder).c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    }
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code error;
    if (!root_.empty()) std::filesystem::remove_all(root_, error);
    root_.clear();
  }

  std::string root_;
};

const bool registered = [] {
  // NOLINTBEGIN(concurrency-mt-unsafe): before any test runs
  if (!std::getenv("VELMORA_SHARED_HUB_CACHE")) {
    const char* shared = std::getenv("HF_HUB_CACHE");
    const char* home = std::getenv("HOME");
    const std::string root = shared && shared[0] == '/'
                                 ? std::string(shared)
                                 : std::string(home ? home : "/root") + "/.cache/huggingface/hub";
    ::setenv("VELMORA_SHARED_HUB_CACHE", root.c_str(), 1);
  }
  // NOLINTEND(concurrency-mt-unsafe)
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestDirectories);
  return true;
}();

}  // namespace
