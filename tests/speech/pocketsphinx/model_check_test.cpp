// Models tried in a child process, and what is kept of the verdict.
#include "speech/pocketsphinx/model_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/model_files.h"
#include "support/run_tool.h"

namespace velmora::sphinx {
namespace {

namespace fs = std::filesystem;
using Outcome = ModelVerdict::Outcome;

SphinxModel linkedModel(const std::string& dir) {
  testing::linkPackagedModel(dir);
  return SphinxModel{"fr-FR", dir + "/acoustic-model", dir + "/language-model.lm.bin",
                     dir + "/dictionary.dict"};
}

// How the trials end decides the verdict, and only a verdict that the
// model's files cause is kept: a trial that was stopped, ran out of memory,
// could not open a part, failed differently when tried again, or never
// ran, leaves the model to be tried again. The trials here are scripts
// that end as a real one could; `$0.once` marks a second trial.
TEST(ModelCheck, VerdictFollowsHowTheTrialEnded) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<ModelVerdict> verdict;
    bool kept;
  } cases[] = {
      {"usable", "echo acoustic-model; echo usable", ModelVerdict{}, true},
      {"stage_failed", "echo acoustic-model; echo dictionary; exit 1",
       ModelVerdict{Outcome::broken, TrialStage::dictionary}, true},
      {"crashed", "echo acoustic-model; echo language-model; ulimit -c 0; kill -SEGV $$",
       ModelVerdict{Outcome::broken, TrialStage::languageModel}, true},
      {"no_word", "echo words; exit 1", ModelVerdict{Outcome::broken, TrialStage::words}, true},
      {"silent_success", "echo acoustic-model; exit 0",
       ModelVerdict{Outcome::broken, TrialStage::acousticModel}, true},
      {"out_of_time", "echo acoustic-model; kill -ALRM $$", ModelVerdict{Outcome::unfinished},
       false},
      {"interrupted", "echo acoustic-model; kill -INT $$", ModelVerdict{Outcome::unfinished},
       false},
      {"never_started", "exit 127", std::nullopt, false},
      {"out_of_memory", "echo acoustic-model; echo language-model; exit 255",
       ModelVerdict{Outcome::unfinished}, false},
      {"unreadable", "echo acoustic-model; echo dictionary; exit 75",
       ModelVerdict{Outcome::unfinished}, false},
      {"broken_once",
       "echo acoustic-model; [ -e $0.once ] && echo usable && exit 0; touch $0.once; exit 1",
       ModelVerdict{Outcome::unfinished}, false},
      {"broken_elsewhere_again",
       "echo acoustic-model; [ -e $0.once ] && exit 1; touch $0.once; echo dictionary; exit 1",
       ModelVerdict{Outcome::unfinished}, false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    SphinxModel model = linkedModel(dir / "model");
    fs::path program = dir / "trial";
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(program, fs::perms::owner_all);

    ModelCheck check(program, KeptFiles::fromEnvironment());
    auto verdict = check.decide(model);
    ASSERT_EQ(verdict.has_value(), c.verdict.has_value()) << c.name;
    if (verdict) {
      EXPECT_EQ(verdict->outcome, c.verdict->outcome) << c.name;
      EXPECT_EQ(verdict->stage, c.verdict->stage) << c.name;
    }
    auto kept = check.remembered(model);
    ASSERT_EQ(kept.has_value(), c.kept) << c.name;
    if (kept) {
      EXPECT_EQ(kept->stage, verdict->stage) << c.name;
    }
  }
}

// A verdict belongs to the very files it was made on, modes included; a
// damaged record of it is no verdict at all.
TEST(ModelCheck, KeptVerdictIsForgottenWhenTheFilesChange) {
  testing::TempDir dir;
  fs::path program = dir / "trial";
  std::ofstream(program) << "#!/bin/sh\necho dictionary; exit 1\n";
  fs::permissions(program, fs::perms::owner_all);
  ModelCheck check(program, KeptFiles::fromEnvironment());

  SphinxModel model = linkedModel(dir / "model");
  testing::replaceWithDamagedCopy(model.dictionary, [](std::string& bytes) { bytes.resize(1000); });
  ASSERT_TRUE(check.decide(model));
  ASSERT_TRUE(check.remembered(model));
  const fs::perms mode = fs::status(model.dictionary).permissions();
  fs::permissions(model.dictionary, fs::perms::none);
  EXPECT_FALSE(check.remembered(model)) << "mode changed";
  fs::permissions(model.dictionary, mode);
  EXPECT_TRUE(check.remembered(model));
  testing::replaceWithDamagedCopy(model.dictionary,
                                  [](std::string& bytes) { bytes.resize(2000, 'x'); });
  EXPECT_FALSE(check.remembered(model)) << "contents changed";

  ASSERT_TRUE(check.decide(model));
  for (const auto& record : fs::recursive_directory_iterator(std::getenv("XDG_CACHE_HOME"))) {
    if (record.is_regular_file()) std::ofstream(record.path()) << "velmora-dictation model";
  }
  EXPECT_FALSE(check.remembered(model));
}

}  // namespace
}  // namespace velmora::sphinx
