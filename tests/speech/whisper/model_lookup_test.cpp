#include "speech/whisper/model_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "hub/hub_cache.h"
#include "speech/whisper/whisper_files.h"
#include "support/scoped_env.h"

namespace velmora::whisper {
namespace {

namespace fs = std::filesystem;

// A hub cache holding `repos`, each one snapshot with every model file,
// its commit in refs/main.
void cacheWith(const std::string& root, const std::vector<std::string>& repos) {
  fs::remove_all(root);
  for (const std::string& repo : repos) {
    const std::string folder = hub::repoFolder(repo);
    const fs::path snapshot = fs::path(root) / folder / "snapshots" / "abc123";
    fs::create_directories(snapshot);
    fs::create_directories(fs::path(root) / folder / "refs");
    std::ofstream(fs::path(root) / folder / "refs" / "main") << "abc123";
    for (const std::string& file : modelFiles()) std::ofstream(snapshot / file) << "{}";
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
  }
  ::chmod(root.c_str(), 0755);
}

std::string snapshotFolder(const std::string& root, const std::string& repo) {
  return root + "/" + hub::repoFolder(repo) + "/snapshots/abc123";
}

// The smaller model for a busy machine: the next size down in the same
// cache, the English-only one first for English, never a multilingual one
// for an English-only choice, none below the smallest.
TEST(ModelLookup, TheSmallerModelIsTheNextSizeDownThatServesTheLanguage) {
  const std::string root =
      std::string(std::getenv("XDG_CACHE_HOME")) + "/lookup-hub";  // NOLINT(concurrency-mt-unsafe)
  testing::ScopedEnv cache("HF_HUB_CACHE", root);
  const std::vector<std::string> all = {"openai/whisper-base", "openai/whisper-base.en",
                                        "openai/whisper-tiny", "openai/whisper-tiny.en"};
  const struct {
    const char* what;
    std::vector<std::string> cached;
    std::optional<std::string> chosen;
    const char* language;
    std::optional<std::string> smaller;  // the repository's name, or none
  } cases[] = {
      {"default, English", all, std::nullopt, "en", "whisper-tiny.en"},
      {"default, German", all, std::nullopt, "de", "whisper-tiny"},
      {"no tiny.en",
       {"openai/whisper-base", "openai/whisper-tiny"},
       std::nullopt,
       "en",
       "whisper-tiny"},
      {"base.en", all, "openai/whisper-base.en", "en", "whisper-tiny.en"},
      {"base.en without tiny.en",
       {"openai/whisper-base.en", "openai/whisper-tiny"},
       "openai/whisper-base.en",
       "en",
       std::nullopt},
      {"tiny is the smallest", all, "openai/whisper-tiny", "en", std::nullopt},
      {"another family",
       {"someone/model", "openai/whisper-tiny"},
       "someone/model",
       "en",
       std::nullopt},
      {"named by its folder", all, snapshotFolder(root, "openai/whisper-base"), "en",
       "whisper-tiny.en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cacheWith(root, c.cached);
    const std::optional<std::string> found = findSmallerModel({c.chosen}, c.language);
    if (!c.smaller) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    EXPECT_EQ(found, snapshotFolder(root, "openai/" + *c.smaller));
  }
}

}  // namespace
}  // namespace velmora::whisper
