// Models tried in a child process, and what is kept of the verdict.
#include "speech/pocketsphinx/model_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/model_files.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Outcome = ModelVerdict::Outcome;

SpeechModel linkedModel(const std::string& dir) {
  testing::linkPackagedModel(dir);
  return SpeechModel{"fr-FR", dir + "/acoustic-model", dir + "/language-model.lm.bin",
                     dir + "/dictionary.dict"};
}

// How the trial ends decides the verdict, and only a verdict on the model
// itself is kept: a trial that was stopped, or never ran, is tried again.
// The trials here are scripts that end as a real one could.
TEST(ModelCheck, VerdictFollowsHowTheTrialEnded) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<ModelVerdict> verdict;
    bool kept;
  } cases[] = {
      {"usable", "echo acoustic-model; echo usable", ModelVerdict{}, true},
      {"stage_failed", "echo acoustic-model; echo dictionary; exit 1",
       ModelVerdict{Outcome::broken, "dictionary"}, true},
      {"crashed", "echo acoustic-model; echo language-model; ulimit -c 0; kill -SEGV $$",
       ModelVerdict{Outcome::broken, "language-model"}, true},
      {"no_word", "echo words; exit 1", ModelVerdict{Outcome::broken, "words"}, true},
      {"silent_success", "echo acoustic-model; exit 0",
       ModelVerdict{Outcome::broken, "acoustic-model"}, true},
      {"out_of_time", "echo acoustic-model; kill -ALRM $$", ModelVerdict{Outcome::unfinished},
       false},
      {"interrupted", "echo acoustic-model; kill -INT $$", ModelVerdict{Outcome::unfinished},
       false},
      {"never_started", "exit 127", std::nullopt, false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
    SpeechModel model = linkedModel(dir / "model");
    fs::path program = dir / "trial";
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(program, fs::perms::owner_all);

    ModelCheck check(program);
    auto verdict = check.run(model);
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

// A verdict belongs to the very files it was made on; a damaged record of
// it is no verdict at all.
TEST(ModelCheck, KeptVerdictIsForgottenWhenTheFilesChange) {
  testing::TempDir dir;
  testing::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  fs::path program = dir / "trial";
  std::ofstream(program) << "#!/bin/sh\necho dictionary; exit 1\n";
  fs::permissions(program, fs::perms::owner_all);
  ModelCheck check(program);

  SpeechModel model = linkedModel(dir / "model");
  testing::replaceWithDamagedCopy(model.dictionary,
                                  [](std::string& bytes) { bytes.resize(1000); });
  ASSERT_TRUE(check.run(model));
  ASSERT_TRUE(check.remembered(model));
  testing::replaceWithDamagedCopy(model.dictionary,
                                  [](std::string& bytes) { bytes.resize(2000, 'x'); });
  EXPECT_FALSE(check.remembered(model));

  ASSERT_TRUE(check.run(model));
  for (const auto& record : fs::recursive_directory_iterator(dir / "cache")) {
    if (record.is_regular_file()) std::ofstream(record.path()) << "velmora-dictation model";
  }
  EXPECT_FALSE(check.remembered(model));
}

// The executable's own trial, on damaged copies of the packaged model: the
// part that fails is named, with its path.
TEST(ModelTrial, NamesThePartThatFails) {
  auto fill = [](std::string& bytes) { bytes.assign(bytes.size(), '\x5a'); };
  auto cutTo = [](size_t size) { return [size](std::string& bytes) { bytes.resize(size); }; };
  struct Case {
    const char* name;
    const char* file;
    std::function<void(std::string&)> damage;
    ModelVerdict verdict;
    const char* named;
  } cases[] = {
      {"intact", nullptr, nullptr, ModelVerdict{}, "is usable"},
      {"truncated_mdef", "acoustic-model/mdef", cutTo(1000),
       {Outcome::broken, "acoustic-model"}, "its acoustic model ("},
      {"overwritten_means", "acoustic-model/means", fill, {Outcome::broken, "acoustic-model"},
       "/acoustic-model) is damaged"},
      {"truncated_transitions", "acoustic-model/transition_matrices", cutTo(1000),
       {Outcome::broken, "acoustic-model"}, "its acoustic model ("},
      {"truncated_language_model", "language-model.lm.bin", cutTo(100000),
       {Outcome::broken, "language-model"}, "its language model ("},
      {"dictionary_of_other_words", "dictionary.dict",
       [](std::string& bytes) { bytes = "zzqx Z Z\nqqy K K\n"; }, {Outcome::broken, "words"},
       "cannot recognise any word: its dictionary ("},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    testing::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
    SpeechModel model = linkedModel(dir / "model");
    if (c.file) testing::replaceWithDamagedCopy(dir / "model/" + c.file, c.damage);

    auto verdict = ModelCheck(testing::toolPath()).run(model);
    ASSERT_TRUE(verdict) << c.name;
    EXPECT_EQ(verdict->outcome, c.verdict.outcome) << c.name;
    EXPECT_EQ(verdict->stage, c.verdict.stage) << c.name;
    EXPECT_NE(verdict->describe(model).find(c.named), std::string::npos)
        << c.name << ": " << verdict->describe(model);
  }
}

}  // namespace
}  // namespace velmora
