// Replay throughput of `accumulate` through the real executable, and the
// cost of one transcript update as the transcript grows.
//
//   bench_accumulate path/to/velmora-dictation

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "bench_support.h"
#include "transcript/transcript.h"

namespace {

const char* kWords[] = {"the",
                        "quick",
                        "brown",
                        "fox",
                        "jumps",
                        "over",
                        "lazy",
                        "dog",
                        "and",
                        "then",
                        "we",
                        "will",
                        "see",
                        "what",
                        "happens",
                        "next",
                        "caf\u00e9",
                        "na\u00efve",
                        "r\u00e9sum\u00e9",
                        "stra\u00dfe"};

std::string line(const std::string& text, bool end) {
  return "{\"text\":\"" + text + "\",\"end\":" + (end ? "true" : "false") + "}\n";
}

// About 1,500 growing partials over 60 utterances: a 300-second session.
std::string realisticSession() {
  std::mt19937 random(7);
  std::string input;
  for (int utterance = 0; utterance < 60; ++utterance) {
    std::string text;
    for (int word = 0; word < 25; ++word) {
      if (!text.empty()) text += ' ';
      text += kWords[random() % 20];
      input += line(text, word == 24);
    }
  }
  return input;
}

// 100,000 lines: long growing texts with revisions, junk and blank lines,
// and a fresh segment every thousand lines or so. Every answer carries the
// whole transcript, so the output grows with the square of the segments:
// about 100 of them keep it near a gigabyte.
std::string stressStream() {
  std::mt19937 random(11);
  std::string input;
  std::string text = "start";
  for (int i = 0; i < 100000; ++i) {
    switch (random() % 1000) {
      case 0: text = kWords[random() % 20]; break;  // a fresh start
      case 1:
      case 2:
      case 3: input += "not json\n"; continue;
      case 4:
      case 5: input += line("   ", false); continue;
      default:
        if (text.size() > 400) text.resize(text.size() / 2);  // a revision
        text += std::string(" ") + kWords[random() % 20];
    }
    input += line(text, false);
  }
  return input;
}

// Two lines, each a base and 80,000 combining marks, in two orders that
// are canonically the same: comparing them must stay linear.
std::string combiningMarks() {
  std::string below, above;
  for (int i = 0; i < 40000; ++i) {
    below += "\u0316\u0301";  // below (220), then above (230)
    above += "\u0301\u0316";
  }
  return line("a" + below, false) + line("a" + above, false);
}

void report(const char* name, const std::string& binary, const std::string& input) {
  size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
  auto run = velmora::testing::runProgram(binary, {"accumulate"}, input, {}, false);
  std::printf(
      "%-22s %8zu lines  %9.0f lines/s  %7.2f MB out  %7.1f MB/s  peak %6.1f MB  (%.3f s)\n", name,
      lines, lines / run.wallSeconds, run.outBytes / 1e6, run.outBytes / 1e6 / run.wallSeconds,
      run.peakKiB / 1024.0, run.wallSeconds);
}

// One add() and text() with `committed` entries already in the transcript:
// the cost must not grow with them.
void updateCost(int committed) {
  velmora::Transcript transcript;
  for (int i = 0; i < committed; ++i) {
    transcript.add("entry number " + std::to_string(i), true);
  }
  const int rounds = 20000;
  std::string text = "now a live segment that keeps growing";
  auto start = bench::Clock::now();
  size_t sink = 0;
  for (int i = 0; i < rounds; ++i) {
    transcript.add(text + (i % 2 ? " more" : ""), false);
    sink += transcript.text().size();
  }
  double perUpdate = bench::seconds(bench::Clock::now() - start) / rounds;
  std::printf("add+text with %6d committed segments: %6.2f us  (%zu)\n", committed, perUpdate * 1e6,
              sink % 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s path/to/velmora-dictation\n", argv[0]);
    return 64;
  }
  std::printf("== accumulate\n");
  report("realistic 300 s session", argv[1], realisticSession());
  report("stress stream", argv[1], stressStream());
  report("80,000 combining marks", argv[1], combiningMarks());
  for (int committed : {0, 1000, 10000}) updateCost(committed);
  return 0;
}
