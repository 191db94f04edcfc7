// The real recognizer on the test data's recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/pocketsphinx_speech.h"
#include "support/audio_files.h"
#include "support/run_tool.h"
#include "system/asio_main_loop.h"
#include "system/kept_forever.h"
#include "transcript/transcript.h"

namespace velmora::sphinx {
namespace {

struct Recognition {
  std::vector<RecognitionResult> results;
  std::vector<std::string> errors;
  bool offLoopThread = false;
};

// Feeds `buffers` through a request as fast as it takes them, or at
// `speed` times real time, ends the audio, and runs the loop until the
// final result or an error.
Recognition recognize(const std::vector<AudioBuffer>& buffers, bool punctuate,
                      const std::string& locale = "en-US",
                      std::optional<WaitBudget> rereadWait = std::nullopt,
                      std::optional<double> speed = std::nullopt) {
  // Never destroyed, as in the executable: the recognition thread may still
  // be returning from its last post when the test has what it needs.
  MainLoop& loop = *newAsioMainLoop().release();
  auto speech = newPocketSphinxSpeech(loop, testing::toolPath(), KeptFiles::fromEnvironment());
  auto recognizer = speech->makeRecognizer(locale);
  EXPECT_TRUE(recognizer);
  auto request = recognizer->makeRequest(RecognitionSettings{.reportPartialResults = true,
                                                             .addPunctuation = punctuate,
                                                             .inputProfile = "test",
                                                             .rereadWait = rereadWait});
  Recognition out;
  auto loopThread = std::this_thread::get_id();
  request->start([&](const RecognitionReport& report) {
    if (std::this_thread::get_id() != loopThread) out.offLoopThread = true;
    if (const auto* error = std::get_if<RecognitionError>(&report)) {
      out.errors.push_back(error->description);
      loop.quit(1);
      return;
    }
    out.results.push_back(std::get<RecognitionResult>(report));
    if (out.results.back().isFinal) loop.quit(0);
  });
  std::thread capture([&] {
    for (const auto& buffer : buffers) {
      request->append(buffer);
      if (!speed) continue;
      std::this_thread::sleep_for(std::chrono::duration<double>(
          static_cast<double>(buffer.frames()) / buffer.sampleRate / *speed));
    }
    request->endAudio();
  });
  loop.run();
  capture.join();
  return out;
}

TEST(PocketSphinx, GoForward) {
  for (bool punctuate : {false, true}) {
    auto r = recognize(testing::loadBuffers(testing::kGoForward), punctuate);
    ASSERT_TRUE(r.errors.empty());
    ASSERT_GE(r.results.size(), 2u);
    for (size_t i = 0; i + 1 < r.results.size(); ++i) EXPECT_FALSE(r.results[i].isFinal);
    EXPECT_TRUE(r.results.back().isFinal);
    EXPECT_EQ(r.results.back().text,
              punctuate ? "Go forward ten meters." : "go forward ten meters");
    EXPECT_FALSE(r.offLoopThread);
  }
}

// What the transcript makes of the results must be what the engine
// finally heard: flickering early hypotheses must not leave words behind,
// and a last utterance whose second reading comes too late is there once,
// as first heard.
TEST(PocketSphinx, TranscriptEqualsFinalTextOnEveryRecording) {
  using Wait = std::optional<WaitBudget>;
  using std::chrono::milliseconds;
  for (Wait reread : {Wait(), Wait(WaitBudget{milliseconds(0), milliseconds(0)})}) {
    for (const auto& path : testing::librivoxRecordings()) {
      auto r = recognize(testing::loadBuffers(path), true, "en-US", reread);
      ASSERT_TRUE(r.errors.empty()) << path;
      ASSERT_FALSE(r.results.empty()) << path;
      Transcript transcript;
      for (const auto& result : r.results) transcript.add(result.text, result.endsUtterance);
      EXPECT_EQ(transcript.text(), r.results.back().text) << path;
      EXPECT_GT(r.results.back().text.size(), 20u) << path;
    }
  }
}

// Audio left undecoded is counted off as it is decoded, not when a whole
// batch is done: a run stopping with much queued says what is really left.
TEST(PocketSphinx, UndecodedAudioIsCountedAsItIsDecoded) {
  MainLoop& loop = *keepForever(newAsioMainLoop().release());
  auto speech = newPocketSphinxSpeech(loop, testing::toolPath(), KeptFiles::fromEnvironment());
  auto request = speech->makeRecognizer(std::string("en-US"))
                     ->makeRequest(RecognitionSettings{.reportPartialResults = true});
  double total = 0;
  for (const auto& path : testing::librivoxRecordings()) {
    for (const auto& buffer : testing::loadBuffers(path)) {
      request->append(buffer);  // all queued before decoding starts
      total += buffer.frames() / buffer.sampleRate;
    }
  }
  request->endAudio();
  EXPECT_NEAR(request->undecodedSeconds(), total, 1e-6);
  double atFirstPartial = -1;
  request->start([&](const RecognitionReport& report) {
    const auto* result = std::get_if<RecognitionResult>(&report);
    if (!result) return loop.quit(1);
    if (atFirstPartial < 0) atFirstPartial = request->undecodedSeconds();
    if (result->isFinal) loop.quit(0);
  });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_GT(atFirstPartial, 0);
  EXPECT_LT(atFirstPartial, total - 0.2);
  EXPECT_NEAR(request->undecodedSeconds(), 0, 1e-6);
}

// Noise that the front end takes out; the same every time.
std::vector<AudioBuffer> withNoise(std::vector<AudioBuffer> buffers) {
  uint32_t state = 3;
  for (auto& buffer : buffers) {
    for (float& sample : buffer.samples) {
      state = state * 1103515245u + 12345u;
      sample += 0.05f * (static_cast<float>((state >> 16) % 2001) / 1000.0f - 1.0f);
    }
  }
  return buffers;
}

// While the front end judges whether the input is noisy, the decoder reads
// the audio as it comes. A run still hears just what it hears when all of
// its audio is there at once, and the front end has judged before the
// decoder takes any: the same results in the same order, nothing from
// noisy audio before it was cleaned up, nothing lost or read twice.
TEST(PocketSphinx, AudioReadWhileTheFrontEndJudgesChangesNoResult) {
  auto texts = [](const Recognition& r) {
    std::vector<std::string> out;
    for (const auto& result : r.results) {
      out.push_back(result.text + (result.endsUtterance ? " |end" : "") +
                    (result.isFinal ? " |final" : ""));
    }
    return out;
  };
  // The first run leaves the compact dictionary that later runs search.
  recognize(testing::loadBuffers(testing::kGoForward), false);
  const auto recordings = testing::librivoxRecordings();
  for (const std::string& path : {recordings[0], recordings[1]}) {
    for (bool noisy : {false, true}) {
      auto buffers = testing::loadBuffers(path);
      if (noisy) buffers = withNoise(std::move(buffers));
      // Each run from the model's own mean: the first would teach the second.
      auto forgetMeans = [] { std::filesystem::remove_all(std::getenv("XDG_STATE_HOME")); };
      forgetMeans();
      auto atOnce = recognize(buffers, true);
      forgetMeans();
      auto asItComes = recognize(buffers, true, "en-US", std::nullopt, 4.0);
      ASSERT_TRUE(atOnce.errors.empty() && asItComes.errors.empty()) << path;
      ASSERT_FALSE(atOnce.results.empty()) << path;
      const auto expected = texts(atOnce), heard = texts(asItComes);
      const auto [left, right] =
          std::mismatch(expected.begin(), expected.end(), heard.begin(), heard.end());
      EXPECT_TRUE(left == expected.end() && right == heard.end())
          << path << (noisy ? ", noisy" : "") << ": result " << left - expected.begin() << " is \""
          << (right == heard.end() ? "(none)" : *right) << "\", not \""
          << (left == expected.end() ? "(none)" : *left) << "\"";
    }
  }
}

// A run that heard enough speech leaves its cepstral mean for the next run
// on the same model and input, which starts from it; a damaged file is
// ignored.
TEST(PocketSphinx, LearnedMeanCarriesOverToTheNextRun) {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  CepstralPrior prior(KeptFiles::fromEnvironment(), *model.fingerprint(), "test");

  // Too little speech to learn from: nothing is kept.
  recognize(testing::loadBuffers(testing::kGoForward), false);
  EXPECT_FALSE(prior.load(13));
  recognize(testing::loadBuffers(testing::librivoxRecordings().front()), false);
  auto learned = prior.load(13);
  ASSERT_TRUE(learned);

  // A mean far from any real one ruins the next run, which shows that the
  // run read it...
  std::vector<float> deaf(13, 0.0f);
  deaf[0] = 400.0f;
  ASSERT_TRUE(prior.store(deaf));
  auto steered = recognize(testing::loadBuffers(testing::kGoForward), false);
  ASSERT_FALSE(steered.results.empty());
  EXPECT_NE(steered.results.back().text, "go forward ten meters");
  // ...and a damaged one is as good as none.
  for (const auto& file :
       std::filesystem::recursive_directory_iterator(std::getenv("XDG_STATE_HOME"))) {
    if (file.is_regular_file()) std::ofstream(file.path(), std::ios::app) << "400 0 0\n";
  }
  auto fresh = recognize(testing::loadBuffers(testing::kGoForward), false);
  ASSERT_FALSE(fresh.results.empty());
  EXPECT_EQ(fresh.results.back().text, "go forward ten meters");
}

// Audio of a noisy room goes through the speech front end, and what the
// run learns about it is kept apart from the mean of clean input.
TEST(PocketSphinx, NoisyInputLearnsAMeanOfItsOwn) {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  CepstralPrior clean(KeptFiles::fromEnvironment(), *model.fingerprint(), "test");
  CepstralPrior denoised(KeptFiles::fromEnvironment(), *model.fingerprint(), "test\ndenoised");
  recognize(withNoise(testing::loadBuffers(testing::librivoxRecordings().front())), false);
  EXPECT_FALSE(clean.load(13));
  EXPECT_TRUE(denoised.load(13));
}

}  // namespace
}  // namespace velmora::sphinx
