#include "support/whisper_models.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "hub/hub_cache.h"
#include "speech/whisper/whisper_files.h"
#include "support/run_tool.h"

namespace velmora::testing {
namespace {

// Each test has a hub cache of its own (see test_directories.cpp); the
// models are fetched once, into the one shared by every test.
std::string sharedCacheRoot() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): tests read the environment between runs
  if (const char* cache = std::getenv("VELMORA_SHARED_HUB_CACHE"); cache && cache[0] == '/') {
    return cache;
  }
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
  return std::string(home ? home : "/root") + "/.cache/huggingface/hub";
}

}  // namespace

std::string whisperModel(const std::string& repo) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::string root = sharedCacheRoot();
  if (auto found = hub::findSnapshot(root, repo, "main", whisper::modelFiles())) return *found;
  ToolRun run = runTool({"download", repo}, "", {{"HF_HUB_CACHE", root}});
  if (auto found = hub::findSnapshot(root, repo, "main", whisper::modelFiles())) return *found;
  ADD_FAILURE() << repo << " could not be fetched (status " << run.status << "): " << run.err;
  return {};
}

}  // namespace velmora::testing
