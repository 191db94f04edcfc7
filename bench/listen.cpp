// Dictation end to end: the executable listens to the private audio
// server's pipe source while the librivox recordings are spoken into it in
// real time.
//
//   scripts/pulse-server run -- bench_listen path/to/velmora-dictation
//
// Reports the time from "stop" to the "final" line, the time from the end
// of a spoken word (as PocketSphinx's batch alignment places it) to the
// first partial holding that many words, CPU time per second of audio,
// peak memory, and the word error rate of the final transcripts.

#include <fcntl.h>
#include <pocketsphinx.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "bench_support.h"
#include "support/audio_files.h"
#include "support/pulse_server.h"

namespace {

using nlohmann::json;

// End times, in seconds from the start, of the words PocketSphinx finds.
std::vector<double> wordEnds(ps_decoder_t* decoder, const std::vector<int16_t>& pcm) {
  ps_start_utt(decoder);
  ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
  ps_end_utt(decoder);
  std::vector<double> ends;
  for (ps_seg_t* seg = ps_seg_iter(decoder); seg; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (word[0] == '<' || word[0] == '[') continue;
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    ends.push_back((end + 1) / 100.0);
  }
  return ends;
}

struct Line {
  double at;  // seconds from the start of speech
  json event;
};

struct Run {
  std::vector<Line> lines;
  double stopToFinal = 0;
  double cpu = 0;
  long peakKiB = 0;
};

Run dictate(const std::string& binary, const std::vector<int16_t>& pcm) {
  velmora::testing::LiveTool child(binary, {"listen"});
  Run run;
  if (child.readLine(30).empty()) std::abort();  // "listening"

  std::mutex mutex;
  auto start = bench::Clock::now();
  double stopAt = 0;
  std::thread reader([&] {
    for (bool ok = true;;) {
      std::string line = child.readLine(60, &ok);
      if (!ok) break;
      std::lock_guard lock(mutex);
      run.lines.push_back({bench::seconds(bench::Clock::now() - start), json::parse(line)});
      if (run.lines.back().event.value("type", "") != "partial") break;
    }
  });
  // Speak in real time, 20 ms at a time, then a moment of silence.
  int fifo = open(velmora::testing::pipeSource16k().c_str(), O_WRONLY);
  auto next = bench::Clock::now();
  for (size_t at = 0; at < pcm.size(); at += 320) {
    std::this_thread::sleep_until(next);
    size_t n = std::min<size_t>(320, pcm.size() - at);
    if (write(fifo, pcm.data() + at, n * 2) < 0) break;
    next += std::chrono::milliseconds(20);
  }
  std::vector<int16_t> silence(320, 0);
  for (int i = 0; i < 25; ++i) {
    std::this_thread::sleep_until(next);
    if (write(fifo, silence.data(), silence.size() * 2) < 0) break;
    next += std::chrono::milliseconds(20);
  }
  close(fifo);
  stopAt = bench::seconds(bench::Clock::now() - start);
  child.write("stop\n");
  reader.join();
  child.closeInput();
  velmora::testing::ToolRun end = child.wait();
  run.cpu = end.cpuSeconds;
  run.peakKiB = end.peakKiB;
  if (!run.lines.empty()) run.stopToFinal = run.lines.back().at - stopAt;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || velmora::testing::pipeSource16k().empty()) {
    std::fprintf(stderr, "usage: scripts/pulse-server run -- %s path/to/velmora-dictation\n", argv[0]);
    return 64;
  }
  signal(SIGPIPE, SIG_IGN);
  ps_decoder_t* decoder = bench::packagedDecoder();
  auto refs = bench::librivoxReferences();

  std::printf("== listen end to end (librivox spoken in real time into the audio server)\n");
  std::printf("%-5s %6s | %10s | %10s %10s | %8s %8s | %6s\n", "file", "audio", "stop>final",
              "word avg", "word max", "CPU/s", "peak", "WER");
  size_t refWords = 0, totalErrors = 0;
  for (const auto& path : velmora::testing::librivoxRecordings()) {
    std::vector<int16_t> pcm;
    for (const auto& b : velmora::testing::loadBuffers(path)) {
      for (float s : b.samples) pcm.push_back(static_cast<int16_t>(std::lrint(s * 32768)));
    }
    double audio = pcm.size() / 16000.0;
    auto ends = wordEnds(decoder, pcm);
    Run run = dictate(argv[1], pcm);

    // For the k-th word: the first partial that holds at least k words.
    double sum = 0, worst = 0;
    size_t counted = 0;
    for (size_t k = 0; k < ends.size(); ++k) {
      for (const auto& line : run.lines) {
        if (bench::words(line.event.value("text", "")).size() >= k + 1) {
          double delay = line.at - ends[k];
          sum += delay;
          worst = std::max(worst, delay);
          ++counted;
          break;
        }
      }
    }
    std::string id = bench::baseName(path);
    std::string finalText = run.lines.empty() ? "" : run.lines.back().event.value("text", "");
    auto ref = bench::words(refs[id]);
    size_t e = bench::wordErrors(ref, bench::words(finalText));
    refWords += ref.size();
    totalErrors += e;
    std::printf("%-5s %5.1fs | %8.0fms | %8.0fms %8.0fms | %7.3fs %6.1fMB | %5.1f%%\n",
                id.substr(id.size() - 4).c_str(), audio, run.stopToFinal * 1000,
                counted ? sum / counted * 1000 : 0.0, worst * 1000, run.cpu / audio,
                run.peakKiB / 1024.0, 100.0 * e / ref.size());
  }
  std::printf("overall WER of the final transcripts: %.1f%% (%zu reference words)\n",
              100.0 * totalErrors / refWords, refWords);
  return 0;
}
