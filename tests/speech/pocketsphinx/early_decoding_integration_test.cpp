#include "speech/pocketsphinx/early_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "audio/resampler.h"
#include "speech/pocketsphinx/model_locator.h"
#include "support/audio_files.h"
#include "support/word_errors.h"

namespace velmora {
namespace {

std::vector<int16_t> recording(size_t index) {
  std::vector<int16_t> pcm;
  Resampler resampler(kModelSampleRate);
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
  StreamDecoder::Listener listener() {
    return {[this](const std::string& words) { told.push_back(words); },
            [this](const std::string& words) {
              told.push_back(words + " |end");
              utterances.push_back(words);
            }};
  }
};

// What the decoder read early is told on a clean verdict, and decoding
// goes on from there exactly as though all had been decoded at once.
//
// A noisy verdict tells nothing and starts the decoder afresh, to hear the
// cleaned-up audio (here: the recording without its noise) from the
// start: its stream,
// its mean and its voice detector as a new decoder's. Not quite to the
// word: the library's acoustic scoring seeds each frame's search with the
// frames before, as it does across the utterances of any stream.
TEST(EarlyDecoding, CleanVerdictKeepsWhatWasReadNoisyOneForgetsIt) {
  const std::vector<int16_t> heardLater = recording(0);
  // Loud noise: a front end that kept its estimate of it would not hear
  // the recording's first words.
  std::vector<int16_t> noisyStart(heardLater);
  uint32_t state = 7;
  for (int16_t& sample : noisyStart) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<int16_t>(
        std::clamp(sample + static_cast<int>((state >> 16) % 8001) - 4000, -32768, 32767));
  }
  Heard straight;
  {
    StreamDecoder fresh(packagedDecoder());
    ASSERT_TRUE(fresh.decode(heardLater, straight.listener()));
    ASSERT_TRUE(fresh.finish(straight.listener()));
  }
  ASSERT_GT(straight.told.size(), 10u);

  // 1.5 s and a part of a step are held, as the front end holds audio.
  const size_t held = kModelSampleRate * 3 / 2 + 100;
  for (bool noisy : {false, true}) {
    StreamDecoder live(packagedDecoder());
    const std::vector<float> startMean = live.decoder().cepstralMean();
    EarlyDecoding early(live);
    Heard heard;
    early.hear(std::span(noisy ? noisyStart : heardLater).first(held));
    while (early.behind()) ASSERT_TRUE(early.step());
    std::optional<size_t> decoded = early.decided(noisy, heard.listener());
    ASSERT_TRUE(decoded);
    if (noisy) {
      EXPECT_EQ(*decoded, 0u);
      EXPECT_TRUE(heard.told.empty());
      EXPECT_EQ(live.speechSeconds(), 0);
      EXPECT_EQ(live.decoder().cepstralMean(), startMean);
    } else {
      // Whole steps only, as they would be decoded after the verdict.
      EXPECT_EQ(*decoded, held / kStepSamples * kStepSamples);
      EXPECT_FALSE(heard.told.empty());
    }
    ASSERT_TRUE(live.decode(std::span(heardLater).subspan(*decoded), heard.listener()));
    ASSERT_TRUE(live.finish(heard.listener()));
    if (!noisy) {
      EXPECT_EQ(heard.told, straight.told);
      continue;
    }
    ASSERT_EQ(heard.utterances.size(), straight.utterances.size());
    for (size_t i = 0; i < heard.utterances.size(); ++i) {
      const auto said = testing::words(straight.utterances[i]);
      EXPECT_LE(testing::wordErrors(said, testing::words(heard.utterances[i])), said.size() / 4)
          << heard.utterances[i] << " against " << straight.utterances[i];
    }
  }
}

}  // namespace
}  // namespace velmora
