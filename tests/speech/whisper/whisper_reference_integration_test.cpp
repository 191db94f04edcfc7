// Our engine against the reference implementation, on the clips whose
// decoding scripts/whisper-reference recorded in the fixture: the same
// greedy tokens, the same best first-step logits within a tolerance, the
// same no-speech probability.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "neural/matrix.h"
#include "speech/whisper/greedy_decoder.h"
#include "speech/whisper/whisper_model.h"
#include "speech/whisper/whisper_network.h"
#include "support/audio_files.h"
#include "support/whisper_models.h"

namespace velmora::whisper {
namespace {

nlohmann::json reference() {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/whisper/reference.json");
  return nlohmann::json::parse(in);
}

// The clip at 16 kHz, mono, as floats.
std::vector<float> clipSamples(const std::string& clip) {
  std::vector<float> samples;
  for (const AudioBuffer& b : testing::loadBuffers(testing::kTestData + "/" += clip)) {
    EXPECT_EQ(b.sampleRate, 16000);
    for (size_t i = 0; i < b.samples.size(); i += b.channels) samples.push_back(b.samples[i]);
  }
  return samples;
}

// The tiny model, loaded; null, with a failure recorded, when it cannot be.
std::shared_ptr<const WhisperModel> tinyModel() {
  const std::string folder = testing::whisperModel("openai/whisper-tiny");
  if (folder.empty()) return nullptr;
  auto loaded = WhisperModel::load(folder);
  if (loaded.index() != 0) {
    ADD_FAILURE() << std::get<std::string>(loaded);
    return nullptr;
  }
  return std::get<0>(loaded);
}

class WhisperReference : public ::testing::TestWithParam<std::string> {};

// The engine decodes from halves, which hold the published weights
// exactly (they were released in half precision), so what differs from
// the reference is only the order in which sums are taken (OpenBLAS's
// blocking against PyTorch's) and the approximated exp and erf: measured
// at 3e-5 at most on these clips, for logits of magnitude 10 to 30. 0.01
// leaves a wide margin for other processors' kernels while still catching
// a real fault (a wrong bias, mask or norm moves logits by whole units).
constexpr float kLogitTolerance = 0.01f;

TEST_P(WhisperReference, GivesTheReferenceTokensAndLogits) {
  const std::string repo = GetParam();
  const nlohmann::json expected = reference().at(repo);
  const std::string folder = testing::whisperModel(repo);
  ASSERT_FALSE(folder.empty());
  auto loaded = WhisperModel::load(folder);
  ASSERT_EQ(loaded.index(), 0u) << std::get<std::string>(loaded);
  const WhisperModel& model = *std::get<0>(loaded);
  const WhisperConfig& c = model.config();
  const std::vector<int> prompt = expected.at("prompt").get<std::vector<int>>();

  for (const auto& [clip, want] : expected.at("clips").items()) {
    SCOPED_TRACE(clip);
    std::vector<float> samples = clipSamples(clip);
    std::vector<float> mel = model.mel().compute(samples);
    std::vector<float> encoded = encode(c, model.weights(), mel, LogMel::kFramesPerWindow);
    const size_t rows = LogMel::kFramesPerWindow / 2;

    DecoderState state(c, model.weights(), encoded, rows);
    std::vector<float> hidden = state.feed(prompt);
    const auto width = static_cast<size_t>(c.width);
    std::vector<float> last =
        state.logits(std::span<const float>(hidden).subspan((prompt.size() - 1) * width, width));
    for (const auto& top : want.at("top")) {
      const int token = top[0].get<int>();
      EXPECT_NEAR(last[token], top[1].get<float>(), kLogitTolerance) << "token " << token;
    }

    DecodingOptions options;
    if (c.multilingual) options.language = model.languageToken("en");
    Decoded decoded = decodeWindow(c, model.weights(), model.text(), encoded, rows, options);
    EXPECT_EQ(decoded.tokens, want.at("tokens").get<std::vector<int>>());
    EXPECT_EQ(decoded.text, want.at("text").get<std::string>());
    EXPECT_NEAR(decoded.noSpeechProbability, want.at("noSpeech").get<float>(), 1e-3);
    // The tokenizer's encoding spells the same text the same way.
    EXPECT_EQ(model.text().encode(decoded.text), decoded.tokens);
  }
}

// A reading no longer wanted stops between the encoder's layers, with no
// result, rather than running its whole window to the end.
TEST(WhisperEncoder, StopsBetweenLayersOnceCancelled) {
  const std::shared_ptr<const WhisperModel> tiny = tinyModel();
  ASSERT_TRUE(tiny);
  const WhisperModel& model = *tiny;
  std::vector<float> mel = model.mel().compute(std::vector<float>(16000, 0.f), 100);
  int asked = 0;
  const std::vector<float> encoded =
      encode(model.config(), model.weights(), mel, 100, [&asked] { return ++asked == 2; });
  EXPECT_TRUE(encoded.empty());
  EXPECT_EQ(asked, 2);  // not asked again: nothing more was computed
  EXPECT_FALSE(encode(model.config(), model.weights(), mel, 100, [] { return false; }).empty());
}

// A decoder step shares its products' rows and its attention's heads
// among threads; on any number of them, rows and heads that divide
// unevenly included, each step's state is the one a single thread
// computes, to the last bit.
TEST(WhisperDecoder, StepsOnAnyNumberOfThreadsGiveTheSameStates) {
  const std::shared_ptr<const WhisperModel> tiny = tinyModel();
  ASSERT_TRUE(tiny);
  const WhisperModel& model = *tiny;
  const WhisperConfig& c = model.config();
  const std::vector<float> samples =
      clipSamples(reference().at("openai/whisper-tiny").at("clips").begin().key());
  const int frames = 600;
  const std::vector<float> mel = model.mel().compute(samples, frames);
  const std::vector<float> encoded = encode(c, model.weights(), mel, frames);
  const std::vector<int> prompt = {c.startOfTranscript};
  const std::vector<int> steps = {440, 1363, 13, 50, 262, 3331, 11};

  // The library's own products (the prompt's, the window's keys) may sum
  // in another order on more threads: the steps alone are shared.
  const auto statesOn = [&](int threads) {
    DecoderState state(c, model.weights(), encoded, frames / 2);
    std::vector<float> all = state.feed(prompt);
    neural::setMatrixThreads(threads);
    for (int token : steps) {
      const std::vector<float> hidden = state.feed(std::span<const int>(&token, 1));
      all.insert(all.end(), hidden.begin(), hidden.end());
    }
    neural::setMatrixThreads(1);
    return all;
  };
  const std::vector<float> alone = statesOn(1);
  for (int threads : {2, 3, 7}) {
    const std::vector<float> shared = statesOn(threads);
    ASSERT_EQ(shared.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
      ASSERT_EQ(shared[i], alone[i]) << threads << " threads, value " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, WhisperReference,
                         ::testing::Values("openai/whisper-tiny", "openai/whisper-base"),
                         [](const auto& info) {
                           return info.param.substr(info.param.find('-') + 1);
                         });

}  // namespace
}  // namespace velmora::whisper
