#include "speech/pocketsphinx/stream_end.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/resampler.h"
#include "speech/pocketsphinx/model_locator.h"
#include "support/audio_files.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// A librivox recording, decoded by the first pass: one long utterance
// still open.
std::shared_ptr<StreamDecoder> decodedRecording() {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  auto live = std::make_shared<StreamDecoder>(
      Decoder::create({model.acousticModel, model.dictionary, model.languageModel}));
  std::vector<int16_t> pcm;
  Resampler resampler(kModelSampleRate);
  for (const auto& buffer : testing::loadBuffers(testing::librivoxRecordings().front())) {
    EXPECT_TRUE(resampler.convert(buffer.sampleRate, buffer.samples, pcm));
  }
  resampler.flush(pcm);
  EXPECT_TRUE(live->decode(pcm, {}));
  return live;
}

// The last utterance is reported once, with the second pass's words when
// it ends within the budget and the first pass's when it does not. A late
// pass keeps the decoder, and frees it when done.
TEST(StreamEnd, LastUtteranceOnceWhicheverPassEndsIt) {
  std::string secondPass;
  {
    auto live = decodedRecording();
    std::vector<std::string> heard;
    auto end =
        endStream(live, std::nullopt, {{}, [&](const std::string& w) { heard.push_back(w); }});
    ASSERT_TRUE(end);
    ASSERT_EQ(heard.size(), 1u);
    secondPass = heard.front();
    EXPECT_GT(end->speechSeconds, 5.0);
    EXPECT_EQ(end->cepstralMean.size(), live->decoder().cepstralSize());
  }
  struct Case {
    WaitBudget budget;
    bool mayBeLate;
  };
  for (const Case& c : {Case{{milliseconds(600'000), milliseconds(600'000)}, false},
                        Case{{milliseconds(0), milliseconds(0)}, true}}) {
    auto live = decodedRecording();
    const std::string firstPass = live->openWords().value_or("");
    std::weak_ptr<StreamDecoder> decoder = live;
    std::vector<std::string> heard;
    auto end = endStream(live, c.budget, {{}, [&](const std::string& w) { heard.push_back(w); }});
    live.reset();
    ASSERT_TRUE(end);
    ASSERT_EQ(heard.size(), 1u);
    if (c.mayBeLate) {
      EXPECT_TRUE(heard.front() == secondPass || heard.front() == firstPass) << heard.front();
    } else {
      EXPECT_EQ(heard.front(), secondPass);
    }
    EXPECT_GT(end->speechSeconds, 5.0);
    EXPECT_FALSE(end->cepstralMean.empty());
    // Bounded, so that a pass that never ends fails rather than hangs.
    for (int i = 0; i < 6000 && !decoder.expired(); ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_TRUE(decoder.expired());
  }
}

}  // namespace
}  // namespace velmora
