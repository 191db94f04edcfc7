// Loading the packaged model while its trial runs.
#include "speech/pocketsphinx/model_loader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "speech/pocketsphinx/compact_dictionary.h"
#include "speech/pocketsphinx/model_locator.h"
#include "support/run_tool.h"

namespace velmora::sphinx {
namespace {

namespace fs = std::filesystem;

// A model never tried is loaded beside its trial, not after it: however
// slow the trial (a busy machine), the load does not wait for it.
TEST(ModelLoader, DoesNotWaitForASlowTrial) {
  testing::TempDir dir;
  const fs::path trial = dir / "trial";
  const std::string done = dir / "done";
  std::ofstream(trial) << "#!/bin/sh\necho $$ > " << dir / "pid"
                       << "\nsleep 60\ntouch " << done << "\necho usable\n";
  fs::permissions(trial, fs::perms::owner_all);
  KeptFiles kept = KeptFiles::fromEnvironment();
  ModelLoader loader(*ModelLocator::fromEnvironment().find("en-US"), ModelCheck(trial, kept), kept);

  auto loaded = loader.load("test");
  ASSERT_TRUE(std::holds_alternative<LoadedModel>(loaded));
  EXPECT_TRUE(std::get<LoadedModel>(loaded).decoder);
  EXPECT_FALSE(fs::exists(done)) << "the load waited for the trial";
  std::ifstream pid(dir / "pid");
  pid_t trialPid = 0;
  if (pid >> trialPid && trialPid > 0) ::kill(trialPid, SIGKILL);
}

// The first load leaves a dictionary of the search's words for the runs
// after it, and those runs search only them: a word too rare for the cut
// is not in their dictionary.
TEST(ModelLoader, LaterRunsSearchTheLikeliestWords) {
  testing::TempDir dir;
  const fs::path trial = dir / "trial";
  std::ofstream(trial) << "#!/bin/sh\necho usable\n";
  fs::permissions(trial, fs::perms::owner_all);
  KeptFiles kept = KeptFiles::fromEnvironment();
  SphinxModel model = *ModelLocator::fromEnvironment().find("en-US");
  auto says = [](const LoadedModel& loaded, const char* word) {
    return loaded.decoder->canSay(word);
  };

  auto first = ModelLoader(model, ModelCheck(trial, kept), kept).load("test");
  ASSERT_TRUE(std::holds_alternative<LoadedModel>(first));
  EXPECT_TRUE(says(std::get<LoadedModel>(first), "itemizing")) << "the whole dictionary";
  auto compact = CompactDictionary(kept, *model.fingerprint()).cached();
  ASSERT_TRUE(compact);
  EXPECT_EQ(std::string(compact->view()).find("\nitemizing "), std::string::npos);

  auto later = ModelLoader(model, ModelCheck(trial, kept), kept).load("test");
  ASSERT_TRUE(std::holds_alternative<LoadedModel>(later));
  EXPECT_TRUE(says(std::get<LoadedModel>(later), "tomorrow"));
  EXPECT_FALSE(says(std::get<LoadedModel>(later), "itemizing"));
}

}  // namespace
}  // namespace velmora::sphinx
