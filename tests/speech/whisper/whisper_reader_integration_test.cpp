#include "speech/whisper/whisper_reader.h"

#include <gtest/gtest.h>

#include "support/audio_files.h"
#include "support/whisper_models.h"

namespace velmora::whisper {
namespace {

std::shared_ptr<const WhisperModel> tiny() {
  static auto loaded = WhisperModel::load(testing::whisperModel("openai/whisper-tiny"));
  auto* model = std::get_if<std::shared_ptr<const WhisperModel>>(&loaded);
  return model ? *model : nullptr;
}

// "go forward ten meters", 16 kHz mono, after a little silence.
std::vector<int16_t> goForward() {
  std::vector<int16_t> pcm(8000, 0);
  for (const AudioBuffer& buffer : testing::loadBuffers(testing::kGoForward)) {
    for (float s : buffer.samples) pcm.push_back(static_cast<int16_t>(s * 32767.f));
  }
  return pcm;
}

// On a busy machine the smaller model reads, made once; on an idle one it
// is never made; one that cannot be made leaves the chosen model to read,
// and is not tried at every reading.
TEST(WhisperReader, ReadsWithTheSmallerModelOnlyWhenTheMachineIsBusy) {
  ASSERT_TRUE(tiny());
  struct Case {
    const char* what;
    bool busy;
    bool smallerMade;
    int madeTimes;
  } cases[] = {
      {"busy", true, true, 1},
      {"idle", false, true, 0},
      {"busy, no smaller model", true, false, 1},
  };
  const std::vector<int16_t> pcm = goForward();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int made = 0;
    WhisperReader reader(
        tiny(), "en", "",
        [&made, &c]() -> std::shared_ptr<const WhisperModel> {
          ++made;
          return c.smallerMade ? tiny() : nullptr;
        },
        [&c] { return c.busy; });
    for (int reading = 0; reading < 2; ++reading) {
      std::optional<std::string> words = reader.read(pcm, "", {});
      ASSERT_TRUE(words);
      EXPECT_NE(words->find("forward"), std::string::npos) << *words;
    }
    EXPECT_EQ(made, c.madeTimes);
  }
}

}  // namespace
}  // namespace velmora::whisper
