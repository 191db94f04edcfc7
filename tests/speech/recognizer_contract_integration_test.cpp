// What every engine behind the streaming pipeline must do, checked the
// same way for each: PocketSphinx and Whisper (its smallest model) on a
// recording, and a fake engine on tone bursts (see fakes/fake_engine.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "fakes/fake_engine.h"
#include "speech/pocketsphinx/pocketsphinx_speech.h"
#include "speech/utterance_decoder.h"
#include "speech/whisper/whisper_speech.h"
#include "support/audio_files.h"
#include "support/run_tool.h"
#include "support/whisper_models.h"
#include "system/asio_main_loop.h"
#include "system/kept_forever.h"
#include "transcript/transcript.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// Tone bursts at 16 kHz in 20 ms buffers: 0.5 s and 0.3 s of sound, each
// followed by silence, which the fake engine hears as 5 and 3 words.
std::vector<AudioBuffer> toneBursts() {
  std::vector<float> samples;
  auto add = [&samples](double seconds, bool tone) {
    const auto count = static_cast<size_t>(seconds * kSpeechSampleRate);
    for (size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kSpeechSampleRate;
      samples.push_back(tone ? static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t)) : 0.0f);
    }
  };
  add(0.3, false);
  add(0.5, true);
  add(0.5, false);
  add(0.3, true);
  add(0.6, false);
  std::vector<AudioBuffer> buffers;
  for (size_t at = 0; at < samples.size(); at += kStepSamples) {
    const auto end =
        samples.begin() + static_cast<long>(std::min(samples.size(), at + kStepSamples));
    buffers.push_back(
        AudioBuffer{kSpeechSampleRate, 1, {samples.begin() + static_cast<long>(at), end}});
  }
  return buffers;
}

struct Engine {
  const char* name;
  std::function<std::unique_ptr<SpeechService>(MainLoop&)> make;
  std::function<std::vector<AudioBuffer>()> audio;
  std::string said;  // the final text, unformatted
};

std::ostream& operator<<(std::ostream& out, const Engine& engine) { return out << engine.name; }

const Engine kEngines[] = {
    {"pocketsphinx",
     [](MainLoop& loop) {
       return sphinx::newPocketSphinxSpeech(loop, testing::toolPath(),
                                            KeptFiles::fromEnvironment());
     },
     [] { return testing::loadBuffers(testing::kGoForward); }, "go forward ten meters"},
    {"fake",
     [](MainLoop& loop) { return newFakeEngineSpeech(loop, std::make_shared<FakeEngineGate>()); },
     toneBursts, "lo lo lo lo lo lo lo lo"},
    {"whisper",
     [](MainLoop& loop) {
       return whisper::newWhisperSpeech(loop, KeptFiles::fromEnvironment(),
                                        {testing::whisperModel("openai/whisper-tiny")});
     },
     [] { return testing::loadBuffers(testing::kGoForward); }, "Go forward 10 meters."},
    // Whisper's readings, PocketSphinx's words while it is spoken.
    {"whisper_with_pocketsphinx",
     [](MainLoop& loop) {
       return whisper::newWhisperSpeech(
           loop, KeptFiles::fromEnvironment(), {testing::whisperModel("openai/whisper-tiny")},
           sphinx::sphinxLoaders(testing::toolPath(), KeptFiles::fromEnvironment()));
     },
     [] { return testing::loadBuffers(testing::kGoForward); }, "Go forward 10 meters."},
};

struct Heard {
  std::vector<RecognitionResult> results;
  std::vector<std::string> errors;
  double undecodedBefore = -1;  // with all audio appended, before start
  double undecodedAfter = -1;   // once the final is in
};

// Runs one request over `buffers` with partial results. With `beforeStart`
// all audio is appended and ended before the request starts; otherwise a
// thread appends it as fast as it is taken. After the final result the loop
// runs a little longer, to see anything reported after it.
Heard recognize(const Engine& engine, const std::vector<AudioBuffer>& buffers, bool beforeStart,
                std::optional<WaitBudget> rereadWait = std::nullopt) {
  // Never destroyed, as in the executable: recognition threads may still
  // post to it when the test has what it needs.
  MainLoop& loop = *keepForever(newAsioMainLoop().release());
  auto& speech = *keepForever(engine.make(loop).release());
  auto request =
      speech.makeRecognizer(std::string("en-US"))
          ->makeRequest(RecognitionSettings{
              .reportPartialResults = true, .inputProfile = "contract", .rereadWait = rereadWait});
  Heard run;
  std::thread capture;
  auto feed = [&buffers, request] {
    for (const auto& buffer : buffers) request->append(buffer);
    request->endAudio();
  };
  if (beforeStart) {
    feed();
    run.undecodedBefore = request->undecodedSeconds();
  }
  request->start([&](const RecognitionReport& report) {
    if (const auto* error = std::get_if<RecognitionError>(&report)) {
      run.errors.push_back(error->description);
      loop.quit(1);
      return;
    }
    run.results.push_back(std::get<RecognitionResult>(report));
    if (run.results.back().isFinal) {
      run.undecodedAfter = request->undecodedSeconds();
      loop.postAfter(milliseconds(300), [&loop] { loop.quit(0); });
    }
  });
  if (!beforeStart) capture = std::thread(feed);
  loop.run();
  if (capture.joinable()) capture.join();
  return run;
}

std::string finalText(const Heard& run) {
  if (run.results.empty() || !run.results.back().isFinal) return "(no final)";
  return run.results.back().text;
}

class RecognizerContract : public ::testing::TestWithParam<Engine> {};

TEST_P(RecognizerContract, EndAudioGivesOneFinalAndTheTranscriptEqualsIt) {
  const Heard run = recognize(GetParam(), GetParam().audio(), false);
  ASSERT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_EQ(finalText(run), GetParam().said);
  size_t finals = 0;
  Transcript inRun;   // as the tool keeps it
  Transcript replay;  // as a host replays the lines
  for (const auto& result : run.results) {
    finals += result.isFinal ? 1 : 0;
    inRun.add(result.text, result.endsUtterance);
    replay.add(inRun.text());
  }
  EXPECT_EQ(finals, 1u);
  EXPECT_EQ(inRun.text(), finalText(run));
  EXPECT_EQ(replay.text(), finalText(run));
  // At least one utterance's words before the final.
  EXPECT_GE(run.results.size(), 2u);
}

TEST_P(RecognizerContract, AudioAppendedBeforeStartIsRecognisedAndCountedDown) {
  const std::vector<AudioBuffer> buffers = GetParam().audio();
  double seconds = 0;
  for (const auto& buffer : buffers) seconds += buffer.frames() / buffer.sampleRate;
  const Heard run = recognize(GetParam(), buffers, true);
  ASSERT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_EQ(finalText(run), GetParam().said);
  EXPECT_NEAR(run.undecodedBefore, seconds, 1e-6);
  EXPECT_NEAR(run.undecodedAfter, 0, 1e-6);
}

TEST_P(RecognizerContract, OtherRatesAndChannelsGiveTheSameWords) {
  // 48 kHz stereo, as a microphone delivers it, in 20 ms buffers.
  std::vector<AudioBuffer> stereo;
  for (const auto& buffer : GetParam().audio()) {
    AudioBuffer out{buffer.sampleRate * 3, 2, {}};
    for (size_t i = 0; i < buffer.samples.size(); ++i) {
      const float next = i + 1 < buffer.samples.size() ? buffer.samples[i + 1] : buffer.samples[i];
      for (int k = 0; k < 3; ++k) {
        const float value =
            buffer.samples[i] + (next - buffer.samples[i]) * static_cast<float>(k) / 3;
        out.samples.push_back(value);
        out.samples.push_back(value);
      }
    }
    stereo.push_back(std::move(out));
  }
  const Heard run = recognize(GetParam(), stereo, false);
  ASSERT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_EQ(finalText(run), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Engines, RecognizerContract, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// A second reading that outlasts its budget is cancelled: the final
// carries the words as first heard, the engine is told to stop reading
// (here, it stops only so), and nothing is reported after the final.
TEST(StreamingPipeline, ACancelledReadingStopsAndNeverReports) {
  auto gate = std::make_shared<FakeEngineGate>();
  // The first utterance's words are needed to go on; the last's are not.
  gate->holding = true;
  gate->holdFrom = 1;
  const Engine held{"fake", [gate](MainLoop& loop) { return newFakeEngineSpeech(loop, gate); },
                    toneBursts, ""};
  const Heard run =
      recognize(held, toneBursts(), false, WaitBudget{milliseconds(0), milliseconds(0)});
  ASSERT_TRUE(run.errors.empty()) << run.errors.front();
  EXPECT_EQ(finalText(run), "lo lo lo lo lo la la la");
  size_t finals = 0;
  std::vector<std::string> notices;  // the user hears that the words are the first reading's
  for (const auto& result : run.results) {
    finals += result.isFinal ? 1 : 0;
    if (!result.notice.empty()) notices.push_back(result.notice);
  }
  EXPECT_EQ(finals, 1u);
  EXPECT_EQ(notices, std::vector<std::string>{"final wait: the last utterance was not read again "
                                              "in time; its words are as first heard"});
  std::unique_lock lock(gate->mutex);
  EXPECT_EQ(gate->readingsHeld, 1);
  // Bounded, so that a reading never told to stop fails rather than hangs.
  gate->wake.wait_for(lock, std::chrono::seconds(10),
                      [&] { return gate->readingsEnded == gate->readings; });
  EXPECT_EQ(gate->readingsEnded, gate->readings);
}

// The readings may hurry once the audio has ended, not before: the reading
// under way when the user stops, and those after it.
TEST(StreamingPipeline, ReadingsHurryOnceTheAudioEnds) {
  auto gate = std::make_shared<FakeEngineGate>();
  gate->holding = true;  // the first utterance's reading waits
  MainLoop& loop = *keepForever(newAsioMainLoop().release());
  auto& speech = *keepForever(newFakeEngineSpeech(loop, gate).release());
  auto request =
      speech.makeRecognizer(std::string("en-US"))
          ->makeRequest(RecognitionSettings{
              .inputProfile = "contract",
              .rereadWait = WaitBudget{std::chrono::seconds(10), std::chrono::seconds(10)}});
  std::string final;
  request->start([&](const RecognitionReport& report) {
    const auto* result = std::get_if<RecognitionResult>(&report);
    if (!result) {
      loop.quit(1);
      return;
    }
    if (result->isFinal) {
      final = result->text;
      loop.quit(0);
    }
  });
  int hurriesWhileHeard = -1;
  std::thread capture([&] {
    for (const auto& buffer : toneBursts()) request->append(buffer);
    std::unique_lock lock(gate->mutex);
    if (gate->wake.wait_for(lock, std::chrono::seconds(10),
                            [&] { return gate->readingsHeld == 1; }))
      hurriesWhileHeard = gate->hurries;
    lock.unlock();
    request->endAudio();
    gate->release();
  });
  EXPECT_EQ(loop.run(), 0);
  capture.join();
  EXPECT_EQ(final, "lo lo lo lo lo lo lo lo");
  EXPECT_EQ(hurriesWhileHeard, 0);
  std::lock_guard lock(gate->mutex);
  EXPECT_GE(gate->hurries, 1);
}

// Sounds that are not speech (silence, a room, a fan, mains hum, typing,
// plucked chords, breathing, beeps; made by the same script as the
// benchmark's set) give no words at all, no partial and no final: with
// the neural engine, and with PocketSphinx alone, whose words for them
// ("Ah. Ah. Ah." for beeps, "Up at." for typing) the pipeline's own judge
// of speech drops.
TEST(NeuralDictation, InventsNoWordsOnSoundsThatAreNotSpeech) {
  testing::TempDir dir;
  const std::string script = std::string(VELMORA_SOURCE_DIR) + "/scripts/make-nonspeech-set";
  ASSERT_EQ(std::system((script + " " + dir.path() + " 8").c_str()), 0);
  const Engine engines[] = {
      // The default model: the smallest one hears words in music.
      {"whisper_base_with_pocketsphinx",
       [](MainLoop& loop) {
         return whisper::newWhisperSpeech(
             loop, KeptFiles::fromEnvironment(), {testing::whisperModel("openai/whisper-base")},
             sphinx::sphinxLoaders(testing::toolPath(), KeptFiles::fromEnvironment()));
       },
       {},
       ""},
      kEngines[0],  // PocketSphinx alone
  };
  for (const Engine& engine : engines) {
    for (const char* sound :
         {"silence", "room", "fan", "hum", "typing", "music", "breathing", "beeps"}) {
      const Heard run =
          recognize(engine, testing::loadBuffers(dir / (sound + std::string(".wav"))), false);
      ASSERT_TRUE(run.errors.empty()) << engine << " " << sound << ": " << run.errors.front();
      for (const auto& result : run.results) EXPECT_EQ(result.text, "") << engine << " " << sound;
    }
  }
}

}  // namespace
}  // namespace velmora
