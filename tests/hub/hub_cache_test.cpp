#include "hub/hub_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/scoped_env.h"

namespace velmora::hub {
namespace {

namespace fs = std::filesystem;

TEST(HubCache, TakesOnlyPlainRepositoryNames) {
  for (const char* good : {"openai/whisper-base", "openai/whisper-base.en", "gpt2", "a_b/c.d-e"}) {
    EXPECT_TRUE(validRepoName(good)) << good;
  }
  for (const char* bad : {"", "/", "openai/", "/whisper", "../etc", "openai/..", "openai/../../x",
                          "a/b/c", ".hidden/x", "-flag/x", "openai/whisper base",
                          "https://example.com/x", "openai\\whisper"}) {
    EXPECT_FALSE(validRepoName(bad)) << bad;
  }
  EXPECT_EQ(repoFolder("openai/whisper-tiny"), "models--openai--whisper-tiny");
}

TEST(HubCache, RootFollowsTheHubsVariables) {
  {
    testing::ScopedEnv cache("HF_HUB_CACHE", "/somewhere/hub");
    EXPECT_EQ(hubCacheRoot(), "/somewhere/hub");
  }
  testing::ScopedEnv none("HF_HUB_CACHE", "");
  {
    testing::ScopedEnv home("HF_HOME", "/hf");
    EXPECT_EQ(hubCacheRoot(), "/hf/hub");
  }
  testing::ScopedEnv noHome("HF_HOME", "");
  testing::ScopedEnv xdg("XDG_CACHE_HOME", "/xdg");
  EXPECT_EQ(hubCacheRoot(), "/xdg/huggingface/hub");
}

// A snapshot as the hub's tools lay it out: links into blobs, the commit
// in refs/main.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::string(std::getenv("XDG_CACHE_HOME")) + "/hub";  // NOLINT(concurrency-mt-unsafe)
    const fs::path repo = fs::path(root_) / "models--org--model";
    fs::create_directories(repo / "blobs");
    fs::create_directories(repo / "refs");
    fs::create_directories(repo / "snapshots" / "abc123");
    std::ofstream(repo / "blobs" / "e1") << "{}";
    std::ofstream(repo / "refs" / "main") << "abc123";
    fs::create_symlink("../../blobs/e1", repo / "snapshots" / "abc123" / "config.json");
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_symlink()) ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
    ::chmod(root_.c_str(), 0755);
  }

  std::string root_;
};

TEST_F(Snapshot, IsFoundThroughItsRef) {
  EXPECT_EQ(findSnapshot(root_, "org/model", "main", {"config.json"}),
            root_ + "/models--org--model/snapshots/abc123");
  EXPECT_EQ(findSnapshot(root_, "org/model", "main", {"config.json", "model.safetensors"}),
            std::nullopt);
  EXPECT_EQ(findSnapshot(root_, "org/other", "main", {"config.json"}), std::nullopt);
}

TEST_F(Snapshot, IsRefusedWhenOthersCanChangeIt) {
  for (const char* part : {"models--org--model/blobs", "models--org--model/blobs/e1",
                           "models--org--model/snapshots"}) {
    const std::string path = root_ + "/" + part;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ::chmod(path.c_str(), st.st_mode | S_IWOTH);
    std::string why;
    EXPECT_EQ(findSnapshot(root_, "org/model", "main", {"config.json"}, &why), std::nullopt)
        << part;
    EXPECT_NE(why.find("writable by others"), std::string::npos) << why;
    ::chmod(path.c_str(), st.st_mode);
  }
}

}  // namespace
}  // namespace velmora::hub
