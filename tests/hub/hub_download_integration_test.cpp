// Fetching into the hub cache from a stand-in hub on 127.0.0.1
// (support/fake_hub.py) that can drop a connection or damage a transfer.
#include "hub/hub_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hub/hub_cache.h"
#include "support/run_tool.h"

namespace velmora::hub {
namespace {

namespace fs = std::filesystem;

class FakeHub {
 public:
  FakeHub(const std::string& folder, std::vector<std::string> options) {
    std::vector<std::string> arguments{
        std::string(VELMORA_SOURCE_DIR) + "/tests/support/fake_hub.py", folder};
    arguments.insert(arguments.end(), options.begin(), options.end());
    server_.emplace("/usr/bin/python3", arguments);
    port_ = server_->readLine(10);
  }
  ~FakeHub() {
    server_->signal(SIGTERM);
    server_->wait();
  }
  HubSettings settings() const {
    HubSettings s;
    s.endpoint = "http://127.0.0.1:" + port_;
    return s;
  }
  // The Range header of the next GET the hub served ("-" for none).
  std::string nextRange() { return server_->readLine(10); }

 private:
  std::optional<testing::LiveTool> server_;
  std::string port_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HubDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string weights(1 << 20, '\0');
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = static_cast<char>(i * 7919 % 251);
    std::ofstream(served_ / "model.safetensors", std::ios::binary) << weights;
    std::ofstream(served_ / "config.json") << R"({"model_type": "whisper"})";
    weights_ = weights;
  }

  std::variant<std::string, std::string> fetch(const FakeHub& hub) {
    return downloadModel(cache_.path(), "org/model", "main", {"config.json", "model.safetensors"},
                         hub.settings(), {});
  }

  testing::TempDir served_, cache_;
  std::string weights_;
};

TEST_F(HubDownload, PutsCheckedFilesInTheHubsLayout) {
  FakeHub hub(served_.path(), {});
  auto result = fetch(hub);
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result);
  const std::string snapshot = std::get<0>(result);
  EXPECT_EQ(contents(snapshot + "/model.safetensors"), weights_);
  EXPECT_TRUE(fs::is_symlink(snapshot + "/model.safetensors"));
  EXPECT_EQ(findSnapshot(cache_.path(), "org/model", "main", {"config.json", "model.safetensors"}),
            snapshot);
}

TEST_F(HubDownload, ResumesAnInterruptedTransfer) {
  FakeHub hub(served_.path(), {"--cut", "300000"});
  auto first = fetch(hub);
  ASSERT_EQ(first.index(), 1u);
  EXPECT_NE(std::get<1>(first).find("model.safetensors"), std::string::npos) << std::get<1>(first);
  EXPECT_EQ(findSnapshot(cache_.path(), "org/model", "main", {"model.safetensors"}), std::nullopt);
  auto second = fetch(hub);
  ASSERT_EQ(second.index(), 0u) << std::get<1>(second);
  EXPECT_EQ(contents(std::get<0>(second) + "/model.safetensors"), weights_);
  // config.json, the first try at the weights, then the rest of them.
  EXPECT_EQ(hub.nextRange(), "-");
  EXPECT_EQ(hub.nextRange(), "-");
  EXPECT_EQ(hub.nextRange(), "bytes=300000-");
}

TEST_F(HubDownload, FetchesADamagedTransferAgain) {
  FakeHub hub(served_.path(), {"--corrupt", "1"});
  auto result = fetch(hub);
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result);
  EXPECT_EQ(contents(std::get<0>(result) + "/model.safetensors"), weights_);
}

TEST_F(HubDownload, NeverKeepsWhatFailsItsDigestTwice) {
  FakeHub hub(served_.path(), {"--corrupt", "2"});
  auto result = fetch(hub);
  ASSERT_EQ(result.index(), 1u);
  EXPECT_NE(std::get<1>(result).find("digest"), std::string::npos) << std::get<1>(result);
  EXPECT_EQ(findSnapshot(cache_.path(), "org/model", "main", {"model.safetensors"}), std::nullopt);
}

TEST_F(HubDownload, ReplacesABlobDamagedInTheCache) {
  FakeHub hub(served_.path(), {});
  auto result = fetch(hub);
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result);
  const std::string blob = fs::canonical(std::get<0>(result) + "/model.safetensors");
  {
    std::fstream f(blob, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(1000);
    f.put('x');
  }
  result = fetch(hub);
  ASSERT_EQ(result.index(), 0u) << std::get<1>(result);
  EXPECT_EQ(contents(blob), weights_);
}

TEST_F(HubDownload, SaysWhatIsMissingOrRefused) {
  FakeHub hub(served_.path(), {});
  auto missing =
      downloadModel(cache_.path(), "org/model", "main", {"nothing.bin"}, hub.settings(), {});
  ASSERT_EQ(missing.index(), 1u);
  EXPECT_NE(std::get<1>(missing).find("nothing.bin: no such model or file"), std::string::npos)
      << std::get<1>(missing);
  HubSettings offline = hub.settings();
  offline.offline = true;
  auto refused = downloadModel(cache_.path(), "org/model", "main", {"config.json"}, offline, {});
  ASSERT_EQ(refused.index(), 1u);
  EXPECT_NE(std::get<1>(refused).find("HF_HUB_OFFLINE"), std::string::npos);
  auto bad = downloadModel(cache_.path(), "../model", "main", {"config.json"}, hub.settings(), {});
  ASSERT_EQ(bad.index(), 1u);
}

}  // namespace
}  // namespace velmora::hub
