// A developer's tool, not installed: the text of recordings by the neural
// recognizer, each decoded whole, one line each.
//
//   build/transcribe MODEL_FOLDER [--real-frames] [--threads N] [--language xx] FILE...
#include <sndfile.h>
#include <soxr.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "neural/matrix.h"
#include "speech/whisper/whisper_model.h"

namespace {

// The file's first channel at 16 kHz, or nothing.
std::vector<float> readMono16k(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> all(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(file, all.data(), info.frames);
  sf_close(file);
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = all[i * info.channels];
  if (info.samplerate == 16000) return mono;
  std::vector<float> out(mono.size() * 16000 / info.samplerate + 16);
  size_t done = 0;
  soxr_oneshot(info.samplerate, 16000, 1, mono.data(), mono.size(), nullptr, out.data(), out.size(),
               &done, nullptr, nullptr, nullptr);
  out.resize(done);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::whisper;
  if (argc < 3) {
    std::cerr << "usage: transcribe MODEL_FOLDER [--real-frames] [--language xx] FILE...\n";
    return 2;
  }
  const velmora::KeptFiles kept = velmora::KeptFiles::fromEnvironment();
  auto begin = std::chrono::steady_clock::now();
  auto loaded = WhisperModel::load(argv[1], &kept);
  if (auto* error = std::get_if<std::string>(&loaded)) {
    std::cerr << *error << '\n';
    return 1;
  }
  const auto& model = *std::get<std::shared_ptr<const WhisperModel>>(loaded);
  std::cerr << "loaded in "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count()
            << " s" << (model.convertedWeights() ? ", weights converted" : "") << '\n';
  TranscribeOptions options;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--real-frames") == 0) {
      options.realFramesOnly = true;
      continue;
    }
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      velmora::neural::setMatrixThreads(std::atoi(argv[++i]));
      continue;
    }
    if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
      options.language = argv[++i];
      continue;
    }
    std::vector<float> samples = readMono16k(argv[i]);
    begin = std::chrono::steady_clock::now();
    std::string text = transcribe(model, samples, options);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::cerr << argv[i] << ": " << seconds << " s for " << samples.size() / 16000.0 << " s\n";
    std::cout << text << '\n';
  }
  return 0;
}
