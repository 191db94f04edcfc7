// The capture thread's time per buffer, with the recorder on and off:
// 48 kHz stereo in 20 ms buffers, 100 s of audio.
//
//   bench_recorder [directory for the recording]

#include <cmath>
#include <filesystem>
#include <thread>

#include "audio/audio_recorder.h"
#include "audio/levels.h"
#include "bench_support.h"
#include "fakes/fake_process.h"
#include "listen/audio_sink.h"
#include "speech/speech.h"

namespace {

class NullRequest final : public velmora::RecognitionRequest {
 public:
  void append(const velmora::AudioBuffer&) override {}
  void endAudio() override {}
  void start(velmora::ReportHandler) override {}
  double undecodedSeconds() override { return 0; }
  std::optional<velmora::RecognitionError> modelError() override { return std::nullopt; }
};

double perBuffer(velmora::AudioRecorder* recorder,
                 const std::vector<velmora::AudioBuffer>& buffers) {
  NullRequest request;
  velmora::AudioSink sink(request, recorder);
  // Paced, a buffer a millisecond, so that the recorder's own thread keeps
  // up as it does with a microphone; only the capture thread's time counts.
  double total = 0;
  for (const auto& b : buffers) {
    auto start = bench::Clock::now();
    sink.captureOutput(b, velmora::channelLevels(b));
    total += bench::seconds(bench::Clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return total / buffers.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  const int buffers = 5000;  // 100 s
  std::vector<velmora::AudioBuffer> audio;
  for (int i = 0; i < buffers; ++i) {
    velmora::AudioBuffer b{48000, 2, std::vector<float>(size_t{960} * 2)};
    for (size_t f = 0; f < 960; ++f) {
      float s = 0.3f * std::sin(2 * M_PI * 440 * (size_t(i) * 960 + f) / 48000.0);
      b.samples[2 * f] = s;
      b.samples[2 * f + 1] = -s;
    }
    audio.push_back(std::move(b));
  }
  velmora::FakeProcess process;
  std::string path = dir + "/velmora-bench-recording.wav";
  double off = perBuffer(nullptr, audio);
  velmora::AudioRecorder recorder(path, process);
  double on = perBuffer(&recorder, audio);
  recorder.close();
  if (!process.err().empty()) std::printf("the recorder gave up: %s", process.err().c_str());
  std::filesystem::remove(path);
  const double period = 0.020;
  std::printf("== recorder (48 kHz stereo, 20 ms buffers, %d buffers)\n", buffers);
  std::printf("per buffer: off %.1f us, on %.1f us; the recorder adds %.1f us = %.2f%% of 20 ms\n",
              off * 1e6, on * 1e6, (on - off) * 1e6, 100 * (on - off) / period);
  return 0;
}
