// The executable's own model trial on damaged copies of the packaged model.
#include <gtest/gtest.h>

#include <functional>

#include "speech/pocketsphinx/model_check.h"
#include "support/model_files.h"
#include "support/run_tool.h"

namespace velmora::sphinx {
namespace {

using Outcome = ModelVerdict::Outcome;

SphinxModel linkedModel(const std::string& dir) {
  testing::linkPackagedModel(dir);
  return SphinxModel{"fr-FR", dir + "/acoustic-model", dir + "/language-model.lm.bin",
                     dir + "/dictionary.dict"};
}

// The part that fails is named, with its path.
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
      {"truncated_mdef",
       "acoustic-model/mdef",
       cutTo(1000),
       {Outcome::broken, TrialStage::acousticModel},
       "its acoustic model ("},
      {"overwritten_means",
       "acoustic-model/means",
       fill,
       {Outcome::broken, TrialStage::acousticModel},
       "/acoustic-model) is damaged"},
      {"truncated_transitions",
       "acoustic-model/transition_matrices",
       cutTo(1000),
       {Outcome::broken, TrialStage::acousticModel},
       "its acoustic model ("},
      {"truncated_language_model",
       "language-model.lm.bin",
       cutTo(100000),
       {Outcome::broken, TrialStage::languageModel},
       "its language model ("},
      // Parts the library maps or reads without checking their length:
      // cut short, or longer than they declare.
      {"truncated_sendump",
       "acoustic-model/sendump",
       cutTo(100000),
       {Outcome::broken, TrialStage::acousticModel},
       "its acoustic model ("},
      {"mdef_two_bytes_short",
       "acoustic-model/mdef",
       [](std::string& bytes) { bytes.resize(bytes.size() - 2); },
       {Outcome::broken, TrialStage::acousticModel},
       "its acoustic model ("},
      {"language_model_ten_bytes_short",
       "language-model.lm.bin",
       [](std::string& bytes) { bytes.resize(bytes.size() - 10); },
       {Outcome::broken, TrialStage::languageModel},
       "its language model ("},
      {"language_model_with_more",
       "language-model.lm.bin",
       [](std::string& bytes) { bytes += std::string("x\0", 2); },
       {Outcome::broken, TrialStage::languageModel},
       "its language model ("},
      {"dictionary_of_other_words",
       "dictionary.dict",
       [](std::string& bytes) { bytes = "zzqx Z Z\nqqy K K\n"; },
       {Outcome::broken, TrialStage::words},
       "cannot recognise any word: its dictionary ("},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    SphinxModel model = linkedModel(dir / "model");
    if (c.file) testing::replaceWithDamagedCopy(dir / "model/" + c.file, c.damage);

    auto verdict = ModelCheck(testing::toolPath(), KeptFiles::fromEnvironment()).decide(model);
    ASSERT_TRUE(verdict) << c.name;
    EXPECT_EQ(verdict->outcome, c.verdict.outcome) << c.name;
    EXPECT_EQ(verdict->stage, c.verdict.stage) << c.name;
    EXPECT_NE(verdict->describe(model).find(c.named), std::string::npos)
        << c.name << ": " << verdict->describe(model);
  }
}

// Memory that runs out in the trial, in the library or in our own code,
// ends it with the out-of-memory status, never with a crash that would
// read as damaged files.
TEST(ModelTrial, MemoryThatRunsOutIsNoCrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space limit";
#endif
  testing::TempDir dir;
  SphinxModel model = linkedModel(dir / "model");
  for (int kib : {80000, 100000, 150000}) {
    auto run = testing::runProgram(
        "/bin/sh", {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
                    testing::toolPath(), std::string(kModelTrialOnceCommand), "pocketsphinx",
                    model.acousticModel, model.languageModel, model.dictionary});
    EXPECT_TRUE(run.status == kTrialOutOfMemory || run.status == kTrialPassed)
        << kib << ": " << run.status << " " << run.out;
  }
}

}  // namespace
}  // namespace velmora::sphinx
