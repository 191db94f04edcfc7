#include "speech/early_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/resampler.h"
#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/pocketsphinx/sphinx_stream.h"
#include "support/audio_files.h"
#include "support/word_errors.h"

namespace velmora {
namespace {

using sphinx::CepstralPrior;
using sphinx::Decoder;
using sphinx::ModelLocator;
using sphinx::SphinxStream;

std::vector<int16_t> recording(size_t index) {
  std::vector<int16_t> pcm;
  Resampler resampler(kSpeechSampleRate);
  for (const auto& buffer : testing::loadBuffers(testing::librivoxRecordings().at(index))) {
    EXPECT_TRUE(resampler.convert(buffer.sampleRate, buffer.samples, pcm));
  }
  resampler.flush(pcm);
  return pcm;
}

std::unique_ptr<Decoder> packagedDecoder() {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  return Decoder::create({model.acousticModel, model.dictionary, model.languageModel});
}

// Everything a listener is told, in order.
struct Heard {
  std::vector<std::string> told;
  std::vector<std::string> utterances;
  UtteranceDecoder::Listener listener() {
    return {[this](const std::string& words) { told.push_back(words); },
            [this](const std::string& words) {
              told.push_back(words + " |end");
              utterances.push_back(words);
            }};
  }
};

// Decodes `pcm` with a decoder just made, starting from `mean`.
Heard straightThrough(std::span<const int16_t> pcm, const std::vector<float>& mean) {
  Heard heard;
  SphinxStream fresh(packagedDecoder());
  fresh.decoder().setCepstralMean(mean, sphinx::kStartWeightFrames);
  EXPECT_TRUE(fresh.decode(pcm, heard.listener()));
  EXPECT_TRUE(fresh.finish(heard.listener()));
  return heard;
}

// The words of the first utterance are told as they are read; the rest
// waits for the verdict. On the verdict guessed, what waited is told, and
// decoding goes on from there exactly as though all the audio had come
// after the verdict, from the mean that the verdict asks for.
//
// On the other verdict nothing more is told, and the decoder starts
// afresh to read the other audio from the start: its stream, its mean and
// its voice detector as a new decoder's; so it does on a guess that
// turns. Not quite to the word: the library's acoustic scoring seeds its
// first frames with the last ones it heard, as it does between the
// utterances of any stream.
TEST(EarlyDecoding, TellsWhatItReadOnTheVerdictGuessedAndForgetsItOnTheOther) {
  const std::vector<int16_t> recorded = recording(0);
  // Loud noise, read on the wrong guess: a front end that kept its
  // estimate of it would not hear the recording's first words.
  std::vector<int16_t> noisy(recorded);
  uint32_t state = 7;
  for (int16_t& sample : noisy) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<int16_t>(
        std::clamp(sample + static_cast<int>((state >> 16) % 8001) - 4000, -32768, 32767));
  }
  const std::vector<float> cleanMean = SphinxStream(packagedDecoder()).decoder().cepstralMean();
  // A mean of cleaned-up audio, other than the model's own: one learned.
  std::vector<float> denoisedMean;
  {
    SphinxStream learner(packagedDecoder());
    ASSERT_TRUE(learner.decode(recorded, {}));
    denoisedMean = learner.decoder().cepstralMean();
  }
  ASSERT_NE(denoisedMean, cleanMean);
  const CepstralPrior denoisedPrior(KeptFiles::fromEnvironment(), "early-decoding", "test");
  ASSERT_TRUE(denoisedPrior.store(denoisedMean));
  // Kept as text: the mean read back is the one to compare.
  denoisedMean = *denoisedPrior.load(denoisedMean.size());

  // 1.5 s and a part of a step are held, as the front end holds audio.
  const size_t held = kSpeechSampleRate * 3 / 2 + 100;
  struct Case {
    bool guess, verdict;
    bool turned = false;  // the other guess read the first half before
  };
  for (const Case c : {Case{false, false}, Case{true, true}, Case{true, false}, Case{false, true},
                       Case{false, false, true}, Case{true, false, true}}) {
    const std::string name = std::string(c.turned ? "turned to " : "") +
                             (c.guess ? "noisy" : "clean") + " guess, " +
                             (c.verdict ? "noisy" : "clean") + " verdict";
    const std::vector<float>& mean = c.verdict ? denoisedMean : cleanMean;
    const Heard straight = straightThrough(recorded, mean);
    ASSERT_GT(straight.told.size(), 10u) << name;

    SphinxStream live(packagedDecoder(), std::nullopt, denoisedPrior);
    EarlyDecoding early(live);
    // On the right guess, the held audio is what the verdict gives out.
    const auto read = std::span(c.guess == c.verdict ? recorded : noisy).first(held);
    Heard heard;
    if (c.turned) {
      const auto before = std::span(!c.guess == c.verdict ? recorded : noisy).first(held / 2);
      while (early.canStep(!c.guess, before)) {
        ASSERT_TRUE(early.step(!c.guess, before, heard.listener())) << name;
      }
    }
    EXPECT_FALSE(early.canStep(c.guess, read.first(kStepSamples - 1))) << name;
    while (early.canStep(c.guess, read)) {
      ASSERT_TRUE(early.step(c.guess, read, heard.listener())) << name;
    }
    // Another guess would read it again.
    EXPECT_TRUE(early.canStep(!c.guess, read)) << name;
    // Partials only, and at once.
    EXPECT_FALSE(heard.told.empty()) << name;
    EXPECT_TRUE(heard.utterances.empty()) << name;
    const size_t shown = heard.told.size();
    std::optional<size_t> decoded = early.decided(c.verdict, heard.listener());
    ASSERT_TRUE(decoded) << name;
    if (c.guess == c.verdict) {
      // Whole steps only, as they would be decoded after the verdict.
      EXPECT_EQ(*decoded, held / kStepSamples * kStepSamples) << name;
    } else {
      EXPECT_EQ(*decoded, 0u) << name;
      EXPECT_EQ(heard.told.size(), shown) << name;
      EXPECT_EQ(live.speechSeconds(), 0) << name;
      EXPECT_EQ(live.decoder().cepstralMean(), mean) << name;
    }
    ASSERT_TRUE(live.decode(std::span(recorded).subspan(*decoded), heard.listener())) << name;
    ASSERT_TRUE(live.finish(heard.listener())) << name;
    if (c.guess == c.verdict && !c.turned) {
      EXPECT_EQ(heard.told, straight.told) << name;
      continue;
    }
    ASSERT_EQ(heard.utterances.size(), straight.utterances.size()) << name;
    for (size_t i = 0; i < heard.utterances.size(); ++i) {
      const auto said = testing::words(straight.utterances[i]);
      EXPECT_LE(testing::wordErrors(said, testing::words(heard.utterances[i])), said.size() / 4)
          << name << ": " << heard.utterances[i] << " against " << straight.utterances[i];
    }
  }
}

}  // namespace
}  // namespace velmora
