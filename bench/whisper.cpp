// The neural recognizer on whole recordings, side by side with PocketSphinx
// on the same audio, in one run: word errors per set and model, CPU per
// audio second with one and two threads, peak memory, the start, and the
// encoder's and a decoder step's speed against what the matrix library
// (oneDNN) and the memory reach on the same shapes.
//
//   build/bench_whisper EVALDIR [MODEL...]   (default: tiny and base)
//
// With $VELMORA_REFERENCE_PYTHON (or .venv-reference, scripts/reference-env)
// the reference implementation reads the same audio too.
//
// Each decoding runs in a child process of its own (--decode), so that CPU
// time and peak memory are one run's.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "decoding.h"
#include "neural/matrix.h"
#include "speech/whisper/greedy_decoder.h"
#include "speech/whisper/whisper_model.h"
#include "speech/whisper/whisper_network.h"
#include "spoken_form.h"
#include "support/whisper_models.h"

namespace fs = std::filesystem;
using velmora::testing::runProgram;
using velmora::testing::ToolRun;
using namespace velmora::whisper;

namespace {

// ---- the children ----

std::shared_ptr<const WhisperModel> loadOrDie(const std::string& folder) {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): before any thread
  if (const char* threads = std::getenv("VELMORA_BENCH_THREADS")) {
    velmora::neural::setMatrixThreads(std::atoi(threads));
  }
  const velmora::KeptFiles kept = velmora::KeptFiles::fromEnvironment();
  auto loaded = WhisperModel::load(folder, &kept);
  if (loaded.index() == 1) {
    std::fprintf(stderr, "%s\n", std::get<1>(loaded).c_str());
    _exit(1);
  }
  return std::get<0>(loaded);
}

// --decode padded|real MODEL_FOLDER PATH: the recording's text.
int decodeChild(const std::string& mode, const std::string& folder, const std::string& path) {
  auto model = loadOrDie(folder);
  std::vector<int16_t> pcm = bench::load16k(path);
  std::vector<float> samples(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) samples[i] = pcm[i] / 32768.f;
  TranscribeOptions options;
  options.realFramesOnly = mode == "real";
  std::printf("%s\n", transcribe(*model, samples, options).c_str());
  std::fflush(stdout);
  _exit(0);
}

// --speed MODEL_FOLDER: the encoder over 30 s against the same products
// alone, and a decoder step against reading what it reads once.
int speedChild(const std::string& folder) {
  auto model = loadOrDie(folder);
  const WhisperConfig& c = model->config();
  const size_t d = c.width, t = 1500, f = c.encoderFeedForward;
  std::vector<float> mel(static_cast<size_t>(c.melBins) * 3000, -0.5f);
  encode(c, model->weights(), mel, 3000);  // warm
  auto begin = bench::Clock::now();
  std::vector<float> encoded = encode(c, model->weights(), mel, 3000);
  const double encoder = bench::seconds(bench::Clock::now() - begin);
  // The encoder's products: per layer four d×d, two d×f, and per head
  // q·kᵀ and p·v; the convolutions as products too.
  const double layerFlops = 2.0 * t * d * (4.0 * d + 2.0 * f) + 2.0 * 2.0 * t * t * d;
  const double flops =
      c.encoderLayers * layerFlops + 2.0 * 3000 * d * (3.0 * c.melBins) + 2.0 * t * d * (3.0 * d);
  // The same products over the BLAS alone, on random matrices.
  const size_t most = std::max({t * t, t * f, f * f, 3000 * d});
  std::vector<float> a(most, 0.01f), b(most, 0.02f), out(most);
  auto gemm = [&](size_t m, size_t n, size_t k) {
    velmora::neural::gemm(false, true, m, n, k, 1.f, a.data(), k, b.data(), k, 0.f, out.data(), n);
  };
  gemm(t, d, d);
  begin = bench::Clock::now();
  for (int l = 0; l < c.encoderLayers; ++l) {
    for (int i = 0; i < 4; ++i) gemm(t, d, d);
    gemm(t, f, d);
    gemm(t, d, f);
    const size_t heads = c.encoderHeads, head = d / heads;
    for (size_t h = 0; h < heads; ++h) {
      velmora::neural::gemm(false, true, t, t, head, 1.f, a.data(), d, b.data(), d, 0.f, out.data(),
                            t);
      velmora::neural::gemm(false, false, t, head, t, 1.f, out.data(), t, b.data(), d, 0.f,
                            a.data(), d);
    }
  }
  gemm(3000, d, static_cast<size_t>(3) * c.melBins);
  gemm(t, d, 3 * d);
  const double skeleton = bench::seconds(bench::Clock::now() - begin);

  // One decoder step with 30 s of context, after a prompt of four.
  DecoderState state(c, model->weights(), encoded, t);
  const int prompt[] = {c.startOfTranscript, c.startOfTranscript, c.startOfTranscript,
                        c.startOfTranscript};
  std::vector<float> h = state.feed(prompt);
  const int steps = 20;
  begin = bench::Clock::now();
  for (int i = 0; i < steps; ++i) {
    const int next[] = {c.endOfText - 1};
    std::vector<float> row = state.feed(next);
    // As decoding scores a step: from the coarse copy where there is one.
    std::vector<float> margins;
    std::vector<float> logits = state.coarseLogits(row, margins);
    if (logits.empty()) logits = state.logits(row);
  }
  const double step = bench::seconds(bench::Clock::now() - begin) / steps;
  // What a step must read once: each layer's eight d×d and two d×f
  // matrices in halves, the output projection in bytes (its coarse copy)
  // or halves, and the window's keys and values for each layer's
  // cross-attention, in floats.
  const double projection = model->weights().coarseEmbedding.rows > 0 ? 1.0 : 2.0;
  const double bytes = 2.0 * c.decoderLayers * (8.0 * d * d + 2.0 * d * c.decoderFeedForward) +
                       projection * c.vocabulary * d + 4.0 * 2 * c.decoderLayers * t * d;
  // Read as fast as the memory gives it: memchr for a byte that is not
  // there reads every byte with the widest loads, and nothing else. Each
  // time for another byte: the compiler takes one call with the same
  // arguments out of the loop, which timed a fifth of the reading.
  std::vector<char> stream(static_cast<size_t>(bytes), 2);  // written: no shared zero page
  size_t found = 0;
  begin = bench::Clock::now();
  for (int absent : {1, 3, 4, 5, 6}) {
    found += std::memchr(stream.data(), absent, stream.size()) != nullptr;
  }
  const double streamTime = bench::seconds(bench::Clock::now() - begin) / 5;
  std::printf("%.4f %.4f %.3g %.5f %.5f %zu\n", encoder, skeleton, flops, step, streamTime, found);
  std::fflush(stdout);
  _exit(0);
}

// --start MODEL_FOLDER: loads the model, and says whether it converted.
int startChild(const std::string& folder) {
  auto model = loadOrDie(folder);
  std::printf("%d\n", model->convertedWeights() ? 1 : 0);
  std::fflush(stdout);
  _exit(0);
}

// The reference implementation's interpreter: $VELMORA_REFERENCE_PYTHON,
// or the one scripts/reference-env makes; empty when neither is there.
std::string referencePython() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
  if (const char* python = std::getenv("VELMORA_REFERENCE_PYTHON"); python && *python)
    return python;
  return fs::exists(".venv-reference/bin/python") ? ".venv-reference/bin/python" : "";
}

// The recording as the 16 kHz mono WAV file that every row hears, in
// `dir`: the reference reads the very samples that ours decodes.
std::string wav16k(const bench::Recording& r, const std::string& dir) {
  std::string path = dir + "/" + r.id + ".wav";
  if (fs::exists(path)) return path;
  std::vector<int16_t> pcm = bench::load16k(r.path);
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info)) {
    sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
  }
  return path;
}

struct Score {
  size_t words = 0, errors = 0;
  double cpu = 0, audio = 0;
  long peakKiB = 0;
  void add(const bench::Recording& r, const ToolRun& run) {
    auto ref = bench::words(bench::spoken(r.reference));
    words += ref.size();
    errors += bench::wordErrors(ref, bench::words(bench::spoken(run.out)));
    cpu += run.cpuSeconds;
    audio += r.seconds;
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  double wer() const { return words ? 100.0 * errors / words : 0; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string self = fs::canonical("/proc/self/exe");
  if (argc == 5 && std::string(argv[1]) == "--decode")
    return decodeChild(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::string(argv[1]) == "--speed") return speedChild(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--start") return startChild(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s EVALDIR [MODEL...]\n", argv[0]);
    return 64;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string eval = argv[1];
  std::vector<std::string> models(argv + 2, argv + argc);
  if (models.empty()) models = {"openai/whisper-tiny", "openai/whisper-base"};
  const std::string librivox = velmora::testing::kTestData + "/librivox";
  std::vector<bench::Set> sets = {
      bench::loadSet("librivox", librivox, librivox + "/transcription"),
      bench::loadSet("dictation", eval + "/clean", eval + "/transcription"),
      bench::loadSet("noisy", eval + "/noisy", eval + "/transcription"),
      bench::loadSet("noisy-librivox", eval + "/librivox-noisy", librivox + "/transcription"),
      // Spoken by the hub's neural voices (scripts/make-voice-set), when
      // PyPI could be reached to make it.
      bench::loadSet("voices", eval + "/voices/clean", eval + "/voices/transcription"),
      bench::loadSet("noisy-voices", eval + "/voices/noisy", eval + "/voices/transcription")};
  std::erase_if(sets, [](const bench::Set& set) { return set.recordings.empty(); });
  char scratch[] = "/tmp/velmora-bench-whisper.XXXXXX";
  const std::string work = ::mkdtemp(scratch);
  const std::string pocketsphinx = fs::path(self).parent_path() / "bench_recognition";
  auto env = [&](int threads, const std::string& cache) {
    return std::map<std::string, std::string>{{"VELMORA_BENCH_THREADS", std::to_string(threads)},
                                              {"OMP_WAIT_POLICY", "PASSIVE"},
                                              {"OPENBLAS_NUM_THREADS", "1"},
                                              {"XDG_CACHE_HOME", cache},
                                              {"XDG_STATE_HOME", work + "/state"},
                                              {"XDG_DATA_HOME", work + "/no-data"}};
  };

  std::printf("== neural recognizer: whole recordings, against PocketSphinx on the same audio\n");
  std::printf("(WER against the spoken form: numbers as words, hyphens as spaces)\n\n");
  std::map<std::string, double> plainWer;
  std::printf("%-16s %-22s %7s %8s %9s\n", "set", "engine", "WER%", "CPU/s", "peak MB");
  for (const bench::Set& set : sets) {
    Score plain;
    for (const auto& r : set.recordings) {
      plain.add(r, runProgram(pocketsphinx, {"--decode", "plain-whole", r.path}, "",
                              env(1, work + "/cache")));
    }
    plainWer[set.name] = plain.wer();
    std::printf("%-16s %-22s %7.1f %8.3f %9.1f\n", set.name.c_str(), "plain PocketSphinx",
                plain.wer(), plain.cpu / plain.audio, plain.peakKiB / 1024.0);
  }
  for (const std::string& repo : models) {
    const std::string folder = velmora::testing::whisperModel(repo);
    if (folder.empty()) {
      std::printf("%s: could not be fetched\n", repo.c_str());
      continue;
    }
    const std::string cache = work + "/cache-" + bench::baseName(repo);
    const ToolRun cold = runProgram(self, {"--start", folder}, "", env(1, cache));
    std::vector<double> warmCpu, warmWall;
    for (int i = 0; i < 5; ++i) {
      ToolRun warm = runProgram(self, {"--start", folder}, "", env(1, cache));
      warmCpu.push_back(warm.cpuSeconds);
      warmWall.push_back(warm.wallSeconds);
    }
    std::printf(
        "\n%s: start to ready, cold (converting the weights) %.0f ms CPU, warm %.0f ms "
        "CPU (%.0f ms wall), median of 5\n",
        repo.c_str(), cold.cpuSeconds * 1000, bench::median(warmCpu) * 1000,
        bench::median(warmWall) * 1000);
    ToolRun speed = runProgram(self, {"--speed", folder}, "", env(1, cache));
    double encoder = 0, skeleton = 0, flops = 0, step = 0, stream = 0;
    if (std::sscanf(speed.out.c_str(), "%lf %lf %lf %lf %lf", &encoder, &skeleton, &flops, &step,
                    &stream) == 5) {
      std::printf(
          "%s: encoder over 30 s %.0f ms (%.1f GFLOP/s), the same products alone %.0f ms "
          "(%.1f GFLOP/s): %.0f%%; a decoder step at 30 s of context %.1f ms, streaming "
          "what it reads (weights, cross-attention keys and values) once %.1f ms: %.2fx\n",
          repo.c_str(), encoder * 1000, flops / encoder / 1e9, skeleton * 1000,
          flops / skeleton / 1e9, 100 * skeleton / encoder, step * 1000, stream * 1000,
          step / stream);
    }
    const std::string python = referencePython();
    for (const bench::Set& set : sets) {
      if (!python.empty()) {
        std::vector<std::string> arguments{"scripts/whisper-reference-texts", repo};
        fs::create_directories(work + "/16k/" + set.name);
        for (const auto& r : set.recordings)
          arguments.push_back(wav16k(r, work + "/16k/" + set.name));
        ToolRun reference = runProgram(python, arguments, "", env(1, cache));
        std::istringstream lines(reference.out);
        Score score;
        for (const auto& r : set.recordings) {
          ToolRun one;
          std::getline(lines, one.out);
          score.add(r, one);
        }
        char engine[64];
        std::snprintf(engine, sizeof engine, "%s reference", bench::baseName(repo).c_str());
        std::printf("%-16s %-22s %7.1f %8s %9s   %.2fx PocketSphinx's WER\n", set.name.c_str(),
                    engine, score.wer(), "-", "-",
                    plainWer[set.name] > 0 ? score.wer() / plainWer[set.name] : 0);
      }
      for (const char* mode : {"padded", "real"}) {
        for (int threads : {1, 2}) {
          if (threads == 2 && std::string(mode) == "real") continue;
          Score score;
          for (const auto& r : set.recordings) {
            score.add(
                r, runProgram(self, {"--decode", mode, folder, r.path}, "", env(threads, cache)));
          }
          char engine[64];
          std::snprintf(engine, sizeof engine, "%s %s %dt", bench::baseName(repo).c_str(), mode,
                        threads);
          std::printf("%-16s %-22s %7.1f %8.3f %9.1f   %.2fx PocketSphinx's WER\n",
                      set.name.c_str(), engine, score.wer(), score.cpu / score.audio,
                      score.peakKiB / 1024.0,
                      plainWer[set.name] > 0 ? score.wer() / plainWer[set.name] : 0);
        }
      }
    }
  }
  fs::remove_all(work);
  return 0;
}
