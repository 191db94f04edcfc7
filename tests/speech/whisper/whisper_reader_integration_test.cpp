#include "speech/whisper/whisper_reader.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "support/audio_files.h"
#include "support/one_core.h"
#include "support/run_tool.h"
#include "support/whisper_models.h"

namespace velmora::whisper {
namespace {

std::shared_ptr<const WhisperModel> tiny() {
  static auto loaded = WhisperModel::load(testing::whisperModel("openai/whisper-tiny"));
  auto* model = std::get_if<std::shared_ptr<const WhisperModel>>(&loaded);
  return model ? *model : nullptr;
}

// A recording's samples as the live reading is given them, after
// `silence` samples of silence.
std::vector<int16_t> pcm16(const std::string& path, size_t silence = 0) {
  std::vector<int16_t> pcm(silence, 0);
  for (const AudioBuffer& buffer : testing::loadBuffers(path)) {
    for (float s : buffer.samples) pcm.push_back(static_cast<int16_t>(s * 32767.f));
  }
  return pcm;
}

// "go forward ten meters", 16 kHz mono, after a little silence.
std::vector<int16_t> goForward() { return pcm16(testing::kGoForward, 8000); }

// On a busy machine the smaller model reads an utterance too long for the
// chosen one, and everything once the user has stopped (hurry), made
// once, when the chosen model's reading would come too late; a short one
// before the stop, anything on an idle machine, or a reading that the
// chosen model makes in time never makes it; one that cannot be made
// leaves the chosen model to read, and is not tried at every reading.
TEST(WhisperReader, ReadsWithTheSmallerModelOnlyWhatABusyMachineWouldReadTooLate) {
  ASSERT_TRUE(tiny());
  using std::chrono::milliseconds;
  // Every reading is projected past 0 ms, and none past an hour.
  const milliseconds late{0}, inTime = std::chrono::hours(1);
  struct Case {
    const char* what;
    bool busy;
    bool hurried;
    bool longer;  // than the chosen model reads in time on a busy machine
    milliseconds lateAfter;
    bool smallerMade;
    int readings;
    int madeTimes;
  } cases[] = {
      {"busy, stopped", true, true, false, late, true, 2, 1},
      {"busy, a long utterance", true, false, true, late, true, 1, 1},
      {"busy, a short utterance", true, false, false, late, true, 1, 0},
      {"idle, stopped, a long utterance", false, true, true, late, true, 1, 0},
      {"busy, stopped, a long utterance read in time", true, true, true, inTime, true, 2, 0},
      {"busy, stopped, no smaller model", true, true, false, late, false, 2, 1},
  };
  // On one core, so that hurry() keeps the products on this thread: the
  // choice of model is what is tested here, and the leak checker's tracer
  // crashes at exit beside the matrix library's pool of threads.
  cpu_set_t was;
  ASSERT_EQ(::sched_getaffinity(0, sizeof was, &was), 0);
  const cpu_set_t one = testing::firstAllowedCore();
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<int16_t> once = goForward();
  std::vector<int16_t> longer;
  while (longer.size() <= WhisperReader::kLongestOnBusy) {
    longer.insert(longer.end(), once.begin(), once.end());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int made = 0;
    WhisperReader reader(
        tiny(), "en", {},
        [&made, &c]() -> std::shared_ptr<const WhisperModel> {
          ++made;
          return c.smallerMade ? tiny() : nullptr;
        },
        [&c] { return c.busy; }, c.lateAfter);
    if (c.hurried) reader.hurry();
    for (int reading = 0; reading < c.readings; ++reading) {
      std::optional<std::string> words = reader.read(c.longer ? longer : once, "", {});
      ASSERT_TRUE(words);
      EXPECT_NE(words->find("forward"), std::string::npos) << *words;
    }
    EXPECT_EQ(made, c.madeTimes);
  }
  ::sched_setaffinity(0, sizeof was, &was);
}

// A short utterance comes out better over a 12 s window than over its
// audio and 5 s after it: base wrote "ill-sposed" there. It is read so
// while the pace of the readings says that the long window is in time,
// the first reading starting again over it once a layer has shown that,
// the next starting over it; and never when the long window is late.
TEST(WhisperReader, ReadsAShortUtteranceOverALongWindowOnlyWhenInTime) {
  auto loaded = WhisperModel::load(testing::whisperModel("openai/whisper-base"));
  auto* base = std::get_if<std::shared_ptr<const WhisperModel>>(&loaded);
  ASSERT_TRUE(base);
  const std::vector<int16_t> pcm =
      pcm16(testing::kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav");
  // The same samples as the reader reads them.
  std::vector<float> samples(pcm.size());
  std::transform(pcm.begin(), pcm.end(), samples.begin(),
                 [](int16_t s) { return static_cast<float>(s) / 32768.0f; });
  auto transcribed = [&](bool longWindows) {
    TranscribeOptions options;
    options.realFramesOnly = true;
    options.strictSilence = true;
    options.longWindows = longWindows;
    return transcribe(**base, samples, options);
  };
  const std::string overShort = transcribed(false), overLong = transcribed(true);
  EXPECT_NE(overLong.find("ill-disposed"), std::string::npos) << overLong;
  struct Case {
    const char* what;
    std::chrono::milliseconds longWithin;
    const std::string& words;
  } cases[] = {
      {"in time", std::chrono::hours(1), overLong},
      {"late", std::chrono::milliseconds(0), overShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WhisperReader reader(
        *base, "en", {}, [] { return nullptr; }, [] { return false; }, WhisperReader::kLateAfter,
        c.longWithin);
    for (int reading = 1; reading <= 2; ++reading) {
      const std::optional<std::string> words = reader.read(pcm, "", {});
      ASSERT_TRUE(words);
      EXPECT_EQ(*words, c.words) << "reading " << reading;
    }
  }
}

// A command of a word, as the live reading is given it: a second of
// silence before, a pause after. Read with 5 s of silence after it and
// no more, tiny wrote each of these twice or more ("No. No. No. No.").
TEST(WhisperReader, ReadsAShortCommandOnce) {
  ASSERT_TRUE(tiny());
  struct Case {
    const char* word;
    const char* voice;
  } cases[] = {{"okay", "rms"}, {"no", "kal"}, {"no", "slt"}};
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " by " + c.voice);
    const std::string wav = dir / (std::string(c.voice) + ".wav");
    const std::string command = std::string("flite -voice ") + c.voice + " -t '" + c.word +
                                ".' -o " + dir / "raw.wav" + " && sox " + dir / "raw.wav" +
                                " -r 16000 -c 1 -b 16 " + wav + " pad 1 0.3";
    ASSERT_EQ(std::system(command.c_str()), 0);  // NOLINT(concurrency-mt-unsafe)
    const std::vector<int16_t> pcm = pcm16(wav);
    WhisperReader reader(
        tiny(), "en", {}, [] { return nullptr; }, [] { return false; });
    const std::optional<std::string> words = reader.read(pcm, "", {});
    ASSERT_TRUE(words);
    std::string plain;
    for (char ch : *words) {
      if (std::isalpha(static_cast<unsigned char>(ch))) {
        plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
    }
    EXPECT_EQ(plain, c.word) << *words;
  }
}

}  // namespace
}  // namespace velmora::whisper
