// Loading the packaged model while its trial runs.
#include "speech/pocketsphinx/model_loader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "speech/pocketsphinx/model_locator.h"
#include "support/run_tool.h"

namespace velmora {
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

}  // namespace
}  // namespace velmora
