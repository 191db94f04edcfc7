// The user's words and texts: recognition without and with them, on the
// same audio, in one run:
//
//   bench_personal EVALDIR PERSONALDIR
//
// EVALDIR is made by scripts/make-evaluation-set, PERSONALDIR by
// scripts/make-personal-set. Five sets: "custom" (sentences full of the
// listed names and terms), "topic" (sentences held out from the texts),
// and, as the unrelated controls, the librivox test data, the dictation
// set and its noisy variant. Two rows a set: "without" (an empty data
// folder) and "with" (PERSONALDIR/personal: the word list and the texts);
// with the neural recognizer's default model in the hub's cache, two more
// of it, "neural without" and "neural with".
//
// First the start-up cost: the CPU time of a run given no audio, which is
// the start up to a ready decoder and a final result of nothing, with no
// data, with the bench's data, and with 1,000 listed words and 200,000
// words of text (PERSONALDIR/large), the caches built. "decode CPU/s" is a
// row's CPU time less the start-up cost, over the seconds of audio; the
// start-up cost subtracted is that of a run made right before each
// recording, with the same data, so that a shared machine's changing speed
// weighs on both alike.

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "decoding.h"
#include "spoken_form.h"
#include "support/whisper_models.h"
#include "system/huge_pages.h"

namespace {

namespace fs = std::filesystem;
using bench::Recording;
using velmora::testing::ToolRun;

// The listed words as the scoring sees them ("PostgreSQL" -> "postgresql").
std::vector<std::string> listedWords(const std::string& wordList) {
  std::vector<std::string> out;
  std::ifstream in(wordList);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('#')) continue;
    for (const auto& w : bench::words(line.substr(0, line.find('=')))) out.push_back(w);
  }
  return out;
}

struct Scores {
  bench::Row row;
  double startCpu = 0;                 // of the start-up runs paired with the recordings
  size_t listed = 0, listedFound = 0;  // occurrences of listed words
  // `spokenForm`: the output is scored as said ("10" as "ten"), for an
  // engine that writes numbers in digits.
  void add(const Recording& r, ToolRun run, const std::vector<std::string>& listedWords,
           bool spokenForm) {
    if (spokenForm) run.out = bench::spoken(run.out);
    row.add(r, run);
    std::map<std::string, int> said, heard;
    for (const auto& w : bench::words(r.reference)) ++said[w];
    for (const auto& w : bench::words(run.out)) ++heard[w];
    for (const auto& w : listedWords) {
      listed += said[w];
      listedFound += std::min(said[w], heard[w]);
    }
  }
};

double median(std::vector<double> values) { return bench::median(std::move(values)); }

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--decode") {
    velmora::restartWithStartSettings(argv);  // as the executable starts
    std::printf("%s\n", bench::ours(argv[argc - 1], argc == 5 ? argv[3] : "").c_str());
    std::fflush(stdout);
    _exit(0);
  }
  if (auto status = bench::runHiddenCommand(argc, argv)) return *status;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s EVALDIR PERSONALDIR\n", argv[0]);
    return 64;
  }
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string self = fs::canonical("/proc/self/exe");
  // Absolute: the XDG variables ignore a relative path.
  const std::string eval = fs::absolute(argv[1]), personal = fs::absolute(argv[2]);
  const std::string librivox = velmora::testing::kTestData + "/librivox";
  const std::vector<bench::Set> sets = {
      bench::loadSet("custom", personal + "/custom", personal + "/custom/transcription"),
      bench::loadSet("topic", personal + "/topic", personal + "/topic/transcription"),
      bench::loadSet("librivox", librivox, librivox + "/transcription"),
      bench::loadSet("dictation", eval + "/clean", eval + "/transcription"),
      bench::loadSet("noisy", eval + "/noisy", eval + "/transcription")};
  const std::vector<std::string> listed =
      listedWords(personal + "/personal/velmora-dictation/words");

  char scratch[] = "/tmp/velmora-bench.XXXXXX";
  const std::string work = ::mkdtemp(scratch);
  const std::string cache = work + "/cache";
  const std::map<std::string, std::string> data = {{"without", work + "/no-data"},
                                                   {"with", personal + "/personal"},
                                                   {"large", personal + "/large"}};
  // The neural recognizer's model, read with PocketSphinx's words shown
  // meanwhile; empty when it cannot be had.
  const std::string model = velmora::testing::whisperModel("openai/whisper-base");
  auto decode = [&](const std::string& path, const std::string& dataHome, const std::string& state,
                    bool neural = false) {
    std::vector<std::string> args = {"--decode", "ours", path};
    if (neural) args.insert(args.begin() + 2, model);
    return velmora::testing::runProgram(
        self, args, "",
        {{"XDG_STATE_HOME", state}, {"XDG_CACHE_HOME", cache}, {"XDG_DATA_HOME", dataHome}});
  };

  const std::string nothing = work + "/nothing.wav";
  if (!bench::writeEmptyRecording(nothing)) {
    std::fprintf(stderr, "bench_personal: sox failed\n");
    return 1;
  }
  std::printf("== the user's words and texts: without and with, same audio, one run\n");
  std::printf("%-8s %14s %10s %10s %9s\n", "data", "build (first)", "start CPU", "+ms", "xwithout");
  // The first run builds the caches; then 21 runs of each, the three
  // in turn, so that the machine's changing speed weighs on all alike.
  const std::vector<std::string> names = {"without", "with", "large"};
  std::map<std::string, double> build;
  std::map<std::string, std::vector<double>> runs;
  for (const auto& name : names)
    build[name] = decode(nothing, data.at(name), work + "/start").cpuSeconds;
  for (int i = 0; i < 21; ++i) {
    for (const auto& name : names) {
      runs[name].push_back(decode(nothing, data.at(name), work + "/start").cpuSeconds);
    }
  }
  // "+ms" and "xwithout": the medians of the differences and of the
  // ratios between runs made side by side. The machine's speed changes by
  // a third from one minute to the next, and the milliseconds with it.
  for (const auto& name : names) {
    std::vector<double> more, ratio;
    for (size_t i = 0; i < runs[name].size(); ++i) {
      more.push_back(runs[name][i] - runs["without"][i]);
      ratio.push_back(runs[name][i] / runs["without"][i]);
    }
    std::printf("%-8s %12.0fms %8.0fms %+9.0fms %8.3fx\n", name.c_str(), build[name] * 1000,
                median(runs[name]) * 1000, median(more) * 1000, median(ratio));
  }

  // The neural engine's first run makes the compact weights that later
  // runs keep: made here, outside every row.
  if (!model.empty()) decode(nothing, data.at("without"), work + "/start", true);
  std::printf("\n%-10s %-15s %6s %6s %8s %9s %13s %7s\n", "set", "row", "words", "WER", "listed",
              "CPU/s", "decode CPU/s", "xwithout");
  for (const auto& set : sets) {
    std::map<std::string, Scores> rows;
    // Each row: its data folder, its engine, and the row of the same
    // engine without the user's data that it is measured against.
    struct RowKind {
      std::string name, data;
      bool neural;
      std::string without;
    };
    std::vector<RowKind> kinds = {{"without", "without", false, "without"},
                                  {"with", "with", false, "without"}};
    if (!model.empty()) {
      kinds.push_back({"neural without", "without", true, "neural without"});
      kinds.push_back({"neural with", "with", true, "neural without"});
    }
    // Recording by recording, the rows in turn: a shared machine's load
    // then weighs on all alike.
    for (size_t i = 0; i < set.recordings.size(); ++i) {
      for (const RowKind& kind : kinds) {
        const std::string& dataHome = data.at(kind.data);
        const auto& r = set.recordings[i];
        std::string state = work;
        for (const std::string& part : {set.name, kind.name, std::to_string(i)})
          state += "/" + part;
        Scores& scores = rows[kind.name];
        scores.startCpu += decode(nothing, dataHome, state + "-start", kind.neural).cpuSeconds;
        scores.add(r, decode(r.path, dataHome, state, kind.neural), listed, kind.neural);
      }
    }
    auto decodeCpu = [&](const std::string& name) {
      const bench::Row& row = rows[name].row;
      return (row.cpu - rows[name].startCpu) / row.audio;
    };
    for (const RowKind& kind : kinds) {
      const std::string& name = kind.name;
      const Scores& s = rows[name];
      std::string found = std::to_string(s.listedFound) + "/" + std::to_string(s.listed);
      const std::string& without = kind.without;
      std::printf("%-10s %-15s %6zu %5.1f%% %8s %9.3f %13.3f %6.2fx\n", set.name.c_str(),
                  name.c_str(), s.row.words, s.row.wer(), s.listed ? found.c_str() : "-",
                  s.row.cpuPerSecond(), decodeCpu(name), decodeCpu(name) / decodeCpu(without));
    }
  }
  fs::remove_all(work);
  return 0;
}
