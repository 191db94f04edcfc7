#pragma once

// What the recognition benchmarks share: the sets of recordings, a row of
// scores, and the two ways our recognizer hears a recording. Each decoding
// runs in a child process of its own (see the benchmarks' --decode), so
// that CPU time and peak memory are a run's.

#include <sndfile.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "audio/resampler.h"
#include "bench_support.h"
#include "kept/kept_files.h"
#include "speech/kept_builds.h"
#include "speech/model_trials.h"
#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/model_loader.h"
#include "speech/pocketsphinx/pocketsphinx_speech.h"
#include "speech/whisper/whisper_speech.h"
#include "support/audio_files.h"
#include "support/run_tool.h"
#include "system/asio_main_loop.h"

namespace bench {

// The recording as 16 kHz mono samples, as every row hears it.
inline std::vector<int16_t> load16k(const std::string& path) {
  std::vector<int16_t> pcm;
  velmora::Resampler resampler(16000);
  for (const auto& b : velmora::testing::loadBuffers(path)) {
    std::vector<float> mono(b.frames());
    for (uint32_t f = 0; f < b.frames(); ++f) {
      for (uint32_t c = 0; c < b.channels; ++c) mono[f] += b.samples[f * b.channels + c];
      mono[f] /= static_cast<float>(b.channels);
    }
    resampler.convert(b.sampleRate, mono, pcm);
  }
  resampler.flush(pcm);
  return pcm;
}

// The hidden commands that our recognizer starts this executable again
// with (/proc/self/exe), as the tool's own main runs them: trying a model
// out of harm's way, and making a kept file such as the user's language
// model. A benchmark that runs our recognizer must answer them first, or
// each would start the whole benchmark again. Their exit status, or
// nothing when `argv` names none.
inline std::optional<int> runHiddenCommand(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  if (auto status = velmora::runModelTrialCommand(arguments, {velmora::sphinx::sphinxTrial()}))
    return status;
  return velmora::runKeptBuildCommand(arguments, {velmora::sphinx::personalLanguageBuild()});
}

// Our recognizer, fed as fast as it takes the audio: PocketSphinx, or,
// given the folder of a Whisper model, the neural recognizer with
// PocketSphinx's words while it is spoken, as `listen` has them.
inline std::string ours(const std::string& path, const std::string& neuralModel = {}) {
  velmora::MainLoop& loop = *velmora::newAsioMainLoop().release();
  const velmora::KeptFiles kept = velmora::KeptFiles::fromEnvironment();
  auto speech =
      neuralModel.empty()
          ? velmora::sphinx::newPocketSphinxSpeech(loop, "/proc/self/exe", kept)
          : velmora::whisper::newWhisperSpeech(
                loop, kept, {neuralModel}, velmora::sphinx::sphinxLoaders("/proc/self/exe", kept));
  auto request =
      speech->makeRecognizer(std::string("en-US"))
          ->makeRequest(
              {.reportPartialResults = true, .addPunctuation = true, .inputProfile = "recording"});
  std::string text;
  request->start([&](const velmora::RecognitionReport& report) {
    const auto* result = std::get_if<velmora::RecognitionResult>(&report);
    if (!result) return loop.quit(1);
    if (result->isFinal) {
      text = result->text;
      loop.quit(0);
    }
  });
  std::thread feed([&] {
    // Read as it goes: a 48 kHz stereo recording loaded whole, as floats,
    // would add megabytes to the run's peak that no microphone does.
    velmora::testing::readBuffers(path, 960,
                                  [&](velmora::AudioBuffer&& buffer) { request->append(buffer); });
    request->endAudio();
  });
  loop.run();
  feed.join();
  return text;
}

struct Recording {
  std::string id, path, reference;
  double seconds = 0;
};

struct Set {
  std::string name;
  std::vector<Recording> recordings;
};

inline Set loadSet(const std::string& name, const std::string& dir,
                   const std::string& transcription) {
  Set set{name, {}};
  for (const auto& [id, text] : bench::references(transcription)) {
    Recording r{id, (dir + '/').append(id).append(".wav"), text};
    SF_INFO info{};
    if (SNDFILE* f = sf_open(r.path.c_str(), SFM_READ, &info)) {
      r.seconds = static_cast<double>(info.frames) / info.samplerate;
      sf_close(f);
      set.recordings.push_back(r);
    }
  }
  return set;
}

struct Row {
  size_t words = 0, errors = 0;
  double cpu = 0, audio = 0;
  long peakKiB = 0;
  void add(const Recording& r, const velmora::testing::ToolRun& run) {
    auto ref = bench::words(r.reference);
    words += ref.size();
    errors += bench::wordErrors(ref, bench::words(run.out));
    cpu += run.cpuSeconds;
    audio += r.seconds;
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  double wer() const { return words ? 100.0 * errors / words : 0; }
  double cpuPerSecond() const { return audio ? cpu / audio : 0; }
};

}  // namespace bench
