// Recognition side by side with plain PocketSphinx (one decoder, default
// settings, the full dictionary) on the same audio, in one run:
//
//   scripts/pulse-server run -- bench_recognition path/to/velmora-dictation EVALDIR [SET...]
//
// EVALDIR is made by scripts/make-evaluation-set. Four sets of recordings:
// the librivox test data, the dictation set, and the noisy 44.1/48 kHz
// stereo variants of both; with scripts/make-voice-set, the dictation set
// in neural voices, clean and noisy, too. Naming sets runs those alone.
// Four rows a set:
//   plain live    plain PocketSphinx decoding live, 20 ms at a time
//   plain whole   plain PocketSphinx decoding each recording whole, in one
//                 batch (its cepstral mean from the whole recording)
//   first run     ours, with no stored cepstral mean
//   with prior    ours, with the mean stored by a run on another recording
//                 of the same set
// Each decoding is a process of its own, model load included, so that CPU
// time and peak memory are a run's. Before the sets, both start with a
// warm cache on a recording of no samples: the start up to a ready
// decoder. Then, through the private audio server at real-time pace, the
// executable itself, on an idle machine and held to a third of one core:
// the final's WER, the time from "stop" to the "final" line after a 0.3 s
// pause and with none, and from the start of speech to the first
// "partial" line.

#include <pocketsphinx.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sphinxbase/err.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "decoding.h"
#include "spoken_form.h"
#include "support/pulse_server.h"
#include "support/whisper_models.h"
#include "system/huge_pages.h"

namespace {

namespace fs = std::filesystem;
using bench::load16k;
using bench::Recording;
using bench::Row;
using nlohmann::json;
using velmora::testing::runProgram;

const std::string kModel = "/usr/share/pocketsphinx/model/en-us";
// Dictations of each set run live, in real time, on an idle and a busy
// machine: all eight of a dictation set, so that the WER of the idle and
// the busy rows has its 365 words to tell them apart.
constexpr size_t kLiveRecordings = 8;

// ---- the children: one decoding each, its text on standard output ----

ps_decoder_t* plainDecoder() {
  err_set_logfp(nullptr);
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (kModel + "/en-us").c_str(),
                                 "-lm", (kModel + "/en-us.lm.bin").c_str(), "-dict",
                                 (kModel + "/cmudict-en-us.dict").c_str(), nullptr);
  return ps_init(config);
}

std::string hypothesis(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

std::string plainLive(const std::vector<int16_t>& pcm) {
  ps_decoder_t* decoder = plainDecoder();
  std::string text;
  bool inSpeech = false;
  auto endUtterance = [&] {
    ps_end_utt(decoder);
    text += " " + hypothesis(decoder);
  };
  ps_start_utt(decoder);
  for (size_t at = 0; at < pcm.size(); at += 320) {
    ps_process_raw(decoder, pcm.data() + at, std::min<size_t>(320, pcm.size() - at), FALSE, FALSE);
    if (ps_get_in_speech(decoder)) {
      inSpeech = true;
    } else if (inSpeech) {
      endUtterance();
      inSpeech = false;
      ps_start_utt(decoder);
    }
  }
  endUtterance();
  return text;
}

std::string plainWhole(const std::vector<int16_t>& pcm) {
  ps_decoder_t* decoder = plainDecoder();
  ps_start_utt(decoder);
  ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
  ps_end_utt(decoder);
  return hypothesis(decoder);
}

int child(const std::string& mode, const std::string& path) {
  std::string text;
  if (mode == "plain-live") text = plainLive(load16k(path));
  if (mode == "plain-whole") text = plainWhole(load16k(path));
  if (mode == "ours") text = bench::ours(path);
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  _exit(0);
}

// ---- the parent ----

// A state directory as another run left it (empty when that run kept
// nothing).
void copyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  if (fs::exists(from)) fs::copy(from, to, fs::copy_options::recursive);
}

// The first sample of speech: the first 10 ms window well above the
// recording's quietest windows.
double speechOnset(const std::vector<int16_t>& pcm) {
  std::vector<double> rms;
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    double sum = 0;
    for (size_t i = at; i < at + 160; ++i) sum += double(pcm[i]) * pcm[i];
    rms.push_back(std::sqrt(sum / 160));
  }
  std::vector<double> sorted = rms;
  std::sort(sorted.begin(), sorted.end());
  double floor = sorted.empty() ? 0 : sorted[sorted.size() / 10];
  for (size_t w = 0; w < rms.size(); ++w) {
    if (rms[w] > std::max(300.0, 4 * floor)) return w * 0.01;
  }
  return 0;
}

// Raw signed 16-bit samples of `path` at `rate` with `channels`.
std::vector<int16_t> rawSamples(const std::string& path, int rate, int channels) {
  std::string command = "sox '" + path + "' -t raw -e signed -b 16 -r " + std::to_string(rate) +
                        " -c " + std::to_string(channels) + " -";
  std::vector<int16_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  int16_t buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 2, 4096, pipe)) > 0;)
    out.insert(out.end(), buffer, buffer + n);
  if (pipe) pclose(pipe);
  return out;
}

struct Latency {
  double stopToFinal = -1;
  double firstPartial = -1;  // from the start of speech
  double longestGap = -1;    // seconds of speech heard between two partials
  // For each sentence that a partial ends, while the user still speaks:
  // the seconds from the pause that ended its utterance to that partial.
  std::vector<double> sentenceWaits;
  std::string text;       // the final's
  std::string replay;     // the partial and final lines, as accumulate reads them
  long peakKiB = 0;       // the executable's, as a user runs it
  double cpuSeconds = 0;  // its processor time, the start included
};

// The first core this bench may run on, where a busy dictation runs: so
// that benches pinned to cores of their own (taskset) can run side by
// side, each busy on its own core.
int busyCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  for (int core = 0; core < CPU_SETSIZE; ++core) {
    if (CPU_ISSET(core, &allowed)) return core;
  }
  return 0;
}

// A busy machine: two loops that spin on busyCore(), where a busy
// dictation runs too, so that it gets about a third of that core.
class BusyLoops {
 public:
  BusyLoops() {
    for (int i = 0; i < 2; ++i) {
      loops_.emplace_back([this] {
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(busyCore(), &first);
        pthread_setaffinity_np(pthread_self(), sizeof first, &first);
        volatile uint64_t spins = 0;  // work the compiler cannot drop
        while (!stop_) spins = spins + 1;
      });
    }
  }
  ~BusyLoops() {
    stop_ = true;
    for (auto& loop : loops_) loop.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// Whether `text` says a phrase of one to four words three times or more in
// a row, as a decoder caught in a loop does.
bool saysAPhraseThrice(const std::string& text) {
  const std::vector<std::string> w = bench::words(bench::spoken(text));
  for (size_t n = 1; n <= 4; ++n) {
    for (size_t at = 0; at + 3 * n <= w.size(); ++at) {
      bool same = true;
      for (size_t k = 0; k < 2 * n && same; ++k) same = w[at + k] == w[at + n + k];
      if (same) return true;
    }
  }
  return false;
}

// How many sentences `text` ends: words that end in a full stop, a
// question mark or an exclamation mark.
size_t sentencesEnded(const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const bool wordEnds = at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\n';
    if (wordEnds && (text[at] == '.' || text[at] == '?' || text[at] == '!')) ++n;
  }
  return n;
}

// One dictation through the audio server: speak in real time, pause, stop.
// A busy one runs on busyCore() alone, beside BusyLoops. `speech`, the
// recording without its noise at 16 kHz mono, says when someone speaks.
Latency dictate(const std::string& tool, const std::vector<std::string>& engine, bool busy,
                const std::string& pipe, int rate, int channels,
                const std::vector<int16_t>& samples, const std::vector<int16_t>& speech,
                double onset, double pause, const std::map<std::string, std::string>& env) {
  std::vector<std::string> command{tool, "listen"};
  command.insert(command.end(), engine.begin(), engine.end());
  if (busy) {
    command.insert(command.begin(), {"/usr/bin/taskset", "-c", std::to_string(busyCore())});
  }
  velmora::testing::LiveTool child(command.front(), {command.begin() + 1, command.end()}, env);
  Latency latency;
  // Seconds of speech (20 ms steps above -40 dBFS) sent by each step: a
  // wait for a partial counts while someone speaks, not across a pause.
  // Judged without the noise: in the noisy sets the noise alone reaches
  // that level now and then, and pauses counted as speech.
  const size_t chunk = static_cast<size_t>(rate / 50) * channels;  // 20 ms
  constexpr size_t kStep16k = 320;                                 // 20 ms
  std::vector<double> spoken{0};
  for (size_t at = 0; at < speech.size(); at += kStep16k) {
    double sum = 0;
    const size_t n = std::min(kStep16k, speech.size() - at);
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(speech[at + i]) * speech[at + i];
    const bool loud = n > 0 && sum / static_cast<double>(n) > 32768.0 * 32768.0 * 1e-4;
    spoken.push_back(spoken.back() + (loud ? 0.02 : 0));
  }
  auto spokenBy = [&spoken](double seconds) {
    const auto step = static_cast<size_t>(std::max(0.0, seconds) / 0.02);
    return spoken[std::min(step, spoken.size() - 1)];
  };
  // Where pauses of 0.3 s or more begin, in seconds: where an utterance
  // can end.
  std::vector<double> pauses;
  for (size_t step = 1, quiet = 0; step < spoken.size(); ++step) {
    quiet = spoken[step] > spoken[step - 1] ? 0 : quiet + 1;
    if (quiet == 15 && step > 15) pauses.push_back(static_cast<double>(step - 15) * 0.02);
  }
  if (child.readLine(30).find("listening") == std::string::npos) return latency;
  auto start = bench::Clock::now();
  std::atomic<double> stopAt{-1};
  std::thread reader([&] {
    double lastPartial = -1;
    size_t sentences = 0;  // the most that a partial has ended
    for (bool ok = true;;) {
      std::string line = child.readLine(60, &ok);
      if (!ok) return;
      double at = bench::seconds(bench::Clock::now() - start);
      json event = json::parse(line);
      std::string type = event.value("type", "");
      if (type == "partial") {
        if (latency.firstPartial < 0) latency.firstPartial = at - onset;
        if (lastPartial >= 0 && stopAt < 0) {
          latency.longestGap = std::max(latency.longestGap, spokenBy(at) - spokenBy(lastPartial));
        }
        lastPartial = at;
        // An utterance's text as read at its end ends its sentences; the
        // words shown while it is spoken end none.
        const size_t ended = sentencesEnded(event["text"].get<std::string>());
        auto pause = std::upper_bound(pauses.begin(), pauses.end(), at);
        if (ended > sentences && stopAt < 0 && pause != pauses.begin()) {
          latency.sentenceWaits.push_back(at - *std::prev(pause));
        }
        sentences = std::max(sentences, ended);
        latency.replay += json{{"text", event["text"]}, {"end", false}}.dump() + "\n";
        continue;
      }
      if (stopAt >= 0) latency.stopToFinal = at - stopAt;
      if (type == "final") {
        latency.text = event.value("text", "");
        latency.replay += json{{"text", latency.text}, {"end", true}}.dump() + "\n";
      }
      return;
    }
  });
  int fifo = ::open(pipe.c_str(), O_WRONLY);
  auto next = bench::Clock::now();
  for (size_t at = 0; at < samples.size(); at += chunk) {
    std::this_thread::sleep_until(next);
    size_t n = std::min(chunk, samples.size() - at);
    if (::write(fifo, samples.data() + at, n * 2) < 0) break;
    next += std::chrono::milliseconds(20);
  }
  std::vector<int16_t> silence(chunk, 0);
  for (double left = pause; left > 0.001; left -= 0.02) {
    std::this_thread::sleep_until(next);
    if (::write(fifo, silence.data(), silence.size() * 2) < 0) break;
    next += std::chrono::milliseconds(20);
  }
  std::this_thread::sleep_until(next);
  stopAt = bench::seconds(bench::Clock::now() - start);
  child.write("stop\n");
  reader.join();
  ::close(fifo);
  child.closeInput();
  velmora::testing::ToolRun run = child.wait();
  latency.peakKiB = run.peakKiB;
  latency.cpuSeconds = run.cpuSeconds;
  return latency;
}

// The recording that `r` of a noisy set was made from (the same one in
// the set of the same name without "noisy"), or `r` itself.
const Recording& withoutNoise(const std::vector<bench::Set>& sets, const bench::Set& set,
                              const Recording& r) {
  if (!set.name.starts_with("noisy")) return r;
  const std::string clean = set.name == "noisy" ? "dictation" : set.name.substr(6);
  for (const bench::Set& other : sets) {
    if (other.name != clean) continue;
    for (const Recording& o : other.recordings) {
      if (o.id == r.id) return o;
    }
  }
  return r;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--decode") {
    // Ours starts as the executable does; plain PocketSphinx as it comes.
    if (std::string(argv[2]) == "ours") velmora::restartWithStartSettings(argv);
    return child(argv[2], argv[3]);
  }
  // Ours starts this executable again for its hidden commands.
  if (auto status = bench::runHiddenCommand(argc, argv)) return *status;
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: scripts/pulse-server run -- %s path/to/velmora-dictation EVALDIR [SET...]\n",
        argv[0]);
    return 64;
  }
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string self = fs::canonical("/proc/self/exe");
  const std::string tool = argv[1], eval = argv[2];
  const std::string librivox = velmora::testing::kTestData + "/librivox";
  std::vector<bench::Set> sets = {
      bench::loadSet("librivox", librivox, librivox + "/transcription"),
      bench::loadSet("dictation", eval + "/clean", eval + "/transcription"),
      bench::loadSet("noisy", eval + "/noisy", eval + "/transcription"),
      bench::loadSet("noisy-librivox", eval + "/librivox-noisy", librivox + "/transcription"),
      // The dictation sentences in the hub's neural voices
      // (scripts/make-voice-set), when they could be made.
      bench::loadSet("voices", eval + "/voices/clean", eval + "/voices/transcription"),
      bench::loadSet("noisy-voices", eval + "/voices/noisy", eval + "/voices/transcription"),
      // Sounds without speech (scripts/make-nonspeech-set): every word is
      // invented. Through the executable only.
      bench::loadSet("nonspeech", eval + "/nonspeech", eval + "/nonspeech/transcription")};
  std::erase_if(sets, [](const bench::Set& set) { return set.recordings.empty(); });
  const std::vector<bench::Set> every = sets;  // the noisy sets' clean recordings among them
  if (argc > 3) {
    // A name that matches no set is a typo, not a wish to run fewer sets.
    std::set<std::string> named(argv + 3, argv + argc);
    std::string known;
    for (const auto& set : sets) known += " " + set.name;
    for (const auto& name : named) {
      if (std::none_of(sets.begin(), sets.end(),
                       [&](const bench::Set& set) { return set.name == name; })) {
        std::fprintf(stderr, "%s: no set is named %s (the sets:%s)\n", argv[0], name.c_str(),
                     known.c_str());
        return 64;
      }
    }
    std::erase_if(sets, [&](const bench::Set& set) { return !named.count(set.name); });
  }

  char scratch[] = "/tmp/velmora-bench.XXXXXX";
  const std::string work = ::mkdtemp(scratch);
  const std::string cache = work + "/cache";
  auto decode = [&](const std::string& mode, const Recording& r, const std::string& state) {
    return runProgram(self, {"--decode", mode, r.path}, "",
                      {{"XDG_STATE_HOME", state},
                       {"XDG_CACHE_HOME", cache},
                       {"XDG_DATA_HOME", work + "/no-data"}});
  };
  // Builds the compact dictionary once, as a user's first run does.
  auto cold = decode("ours", sets[0].recordings[0], work + "/cold");

  std::printf("== recognition: ours against plain PocketSphinx, same audio, one run\n");
  std::printf("(first run ever, building the dictionary cache: %.2f s CPU, peak %.1f MB)\n\n",
              cold.cpuSeconds, cold.peakKiB / 1024.0);
  // The start up to a ready decoder, with a warm cache: a recording of no
  // samples, the two in turn, so that a shared machine's changing speed
  // weighs on both alike. One build's start took from 225 to 363 ms of CPU
  // on the machines it ran on, so the ratio is the figure to compare.
  const Recording nothing{"nothing", work + "/nothing.wav", ""};
  if (bench::writeEmptyRecording(nothing.path)) {
    struct Starts {
      std::vector<double> cpu, wall;
      void add(const velmora::testing::ToolRun& run) {
        cpu.push_back(run.cpuSeconds);
        wall.push_back(run.wallSeconds);
      }
    } plain, ours;
    std::vector<double> ratio;
    for (int i = 0; i < 11; ++i) {
      plain.add(decode("plain-live", nothing, work + "/none"));
      ours.add(decode("ours", nothing, work + "/start"));
      ratio.push_back(ours.cpu.back() / plain.cpu.back());
    }
    std::printf(
        "start up to a ready decoder, warm, median of 11 pairs: plain %.0f ms CPU (%.0f ms"
        " wall), ours %.0f ms CPU (%.0f ms wall), %.2fx plain\n\n",
        bench::median(plain.cpu) * 1000, bench::median(plain.wall) * 1000,
        bench::median(ours.cpu) * 1000, bench::median(ours.wall) * 1000, bench::median(ratio));
  } else {
    std::printf("(sox could not write an empty recording: the start is not timed)\n\n");
  }
  std::printf("%-15s %-12s %6s %6s %9s %8s %8s %6s\n", "set", "row", "words", "WER", "CPU/s",
              "xlive", "peak MB", "xlive");
  for (const auto& set : sets) {
    if (set.name == "nonspeech") continue;
    Row live, whole, first, prior;
    const size_t n = set.recordings.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& r = set.recordings[i];
      live.add(r, decode("plain-live", r, work + "/none"));
      whole.add(r, decode("plain-whole", r, work + "/none"));
      first.add(r, decode("ours", r, work + "/" + set.name + "/first/" + std::to_string(i)));
    }
    for (size_t i = 0; i < n; ++i) {
      std::string state = work + "/" + set.name + "/prior/" + std::to_string(i);
      copyTree(work + "/" + set.name + "/first/" + std::to_string((i + n - 1) % n), state);
      prior.add(set.recordings[i], decode("ours", set.recordings[i], state));
    }
    for (auto [name, row] : {std::pair{"plain live", &live},
                             {"plain whole", &whole},
                             {"first run", &first},
                             {"with prior", &prior}}) {
      std::printf("%-15s %-12s %6zu %5.1f%% %9.3f %7.2fx %8.1f %5.2fx\n", set.name.c_str(), name,
                  row->words, row->wer(), row->cpuPerSecond(),
                  row->cpuPerSecond() / live.cpuPerSecond(), row->peakKiB / 1024.0,
                  double(row->peakKiB) / live.peakKiB);
    }
  }

  if (velmora::testing::pipeSource16k().empty()) {
    std::printf("\n(no private audio server: latency through the executable skipped)\n");
    fs::remove_all(work);
    return 0;
  }
  std::printf(
      "\n== the executable through the audio server at real-time pace (first %zu of each set);\n"
      "   busy: on one core beside two busy loops\n",
      kLiveRecordings);
  // CPU/s: the executable's processor time per second of audio heard, its
  // start included. A busy dictation keeps up only while this stays under
  // the third of a core that it gets.
  // The engines side by side: PocketSphinx alone, and the neural engine
  // (its utterances read whole, PocketSphinx's words shown meanwhile) with
  // the default model, when it can be had.
  std::vector<std::pair<std::string, std::vector<std::string>>> engines{
      {"pocketsphinx", {"--engine", "pocketsphinx"}}};
  const std::string base = velmora::testing::whisperModel("openai/whisper-base");
  if (!base.empty()) engines.push_back({"whisper-base", {"--engine", "whisper", "--model", base}});
  // A user's first run with an engine makes what later runs keep (the
  // neural engine's compact weights): timed apart, once, so that the rows
  // show what every later run costs.
  for (const auto& [engine, engineArgs] : engines) {
    std::vector<std::string> arguments{"listen", "--audio-in", sets[0].recordings[0].path};
    arguments.insert(arguments.end(), engineArgs.begin(), engineArgs.end());
    // Standard input stays open: the recording's end ends the run.
    velmora::testing::LiveTool child(tool, arguments,
                                     {{"XDG_STATE_HOME", work + "/first"},
                                      {"XDG_CACHE_HOME", cache},
                                      {"XDG_DATA_HOME", work + "/no-data"}});
    const velmora::testing::ToolRun first = child.wait();
    std::printf("%s, first run ever on %s: %.2f s CPU, peak %.1f MB\n", engine.c_str(),
                sets[0].recordings[0].id.c_str(), first.cpuSeconds, first.peakKiB / 1024.0);
  }
  // So does a busy run with the smaller model that it reads with there,
  // when the hub's cache holds one: otherwise the first busy run made its
  // compact weights, seconds on a third of a core, and its last utterance
  // kept PocketSphinx's words.
  if (!base.empty()) {
    // The base model's snapshot folder is HUB/models--…/snapshots/REVISION.
    const std::filesystem::path snapshot = std::filesystem::path(base + "/.").lexically_normal();
    const std::string hub = snapshot.parent_path().parent_path().parent_path().parent_path();
    for (const char* smaller : {"openai/whisper-tiny.en", "openai/whisper-tiny"}) {
      velmora::testing::LiveTool child(tool,
                                       {"listen", "--audio-in", sets[0].recordings[0].path,
                                        "--engine", "whisper", "--model", smaller},
                                       {{"XDG_STATE_HOME", work + "/first"},
                                        {"XDG_CACHE_HOME", cache},
                                        {"XDG_DATA_HOME", work + "/no-data"},
                                        {"HF_HUB_CACHE", hub}});
      child.wait();
    }
  }
  // WER in the spoken form, whatever the engine writes; "gap": the longest
  // wait between two partial lines, in seconds of speech (p95 over the
  // runs; a noisy recording's speech is its clean one's); "replay": runs
  // whose lines, fed to accumulate, do not give the final; "loops":
  // finals that say a phrase three times in a row where the speaker did
  // not; "pause>text": from the pause that ends an utterance to the
  // partial that ends its sentences, while the user speaks on (p95 over
  // every such sentence). On the set without speech, the words invented
  // stand in the WER column ("12w").
  std::printf("%-15s %-13s %-5s %-6s %6s %11s %8s %8s %15s %8s %8s %11s %7s %8s %7s %5s\n", "set",
              "engine", "cpu", "pause", "WER", "stop>final", "p95", "slowest", "speech>partial",
              "p95", "gap p95", "pause>text", "CPU/s", "peak MB", "replay", "loops");
  for (const auto& set : sets) {
    const bool stereo = set.name.starts_with("noisy");
    const int rate = stereo ? 48000 : 16000, channels = stereo ? 2 : 1;
    const std::string pipe =
        stereo ? velmora::testing::pipeSource48k() : velmora::testing::pipeSource16k();
    std::string source = stereo ? "mic48" : "mic16";
    std::system(("pactl set-default-source " + source).c_str());
    for (const auto& [engine, engineArgs] : engines)
      for (bool busy : {false, true}) {
        std::optional<BusyLoops> loops;
        if (busy) loops.emplace();
        for (double pause : {0.3, 0.0}) {
          std::vector<double> stops, partials, gaps, sentenceWaits;
          size_t unreplayed = 0, looped = 0, invented = 0;
          std::string slowest;  // the recording whose final came last after its stop
          size_t words = 0, errors = 0;
          long peakKiB = 0;
          double cpuSeconds = 0, audioSeconds = 0;
          for (size_t i = 0; i < std::min<size_t>(kLiveRecordings, set.recordings.size()); ++i) {
            const auto& r = set.recordings[i];
            auto samples = rawSamples(r.path, rate, channels);
            const std::vector<int16_t> speech = load16k(withoutNoise(every, set, r).path);
            const double onset = speechOnset(speech);
            Latency l =
                dictate(tool, engineArgs, busy, pipe, rate, channels, samples, speech, onset, pause,
                        {{"XDG_STATE_HOME", work + "/live"},
                         {"XDG_CACHE_HOME", cache},
                         {"XDG_DATA_HOME", work + "/no-data"}});
            if (l.stopToFinal >= 0) {
              if (stops.empty() || l.stopToFinal > *std::max_element(stops.begin(), stops.end())) {
                slowest = r.id.substr(r.id.rfind('-') + 1);  // its number
              }
              stops.push_back(l.stopToFinal);
            }
            if (l.firstPartial >= 0) partials.push_back(l.firstPartial);
            if (l.longestGap >= 0) gaps.push_back(l.longestGap);
            sentenceWaits.insert(sentenceWaits.end(), l.sentenceWaits.begin(),
                                 l.sentenceWaits.end());
            if (!l.replay.empty()) {
              auto replayed = runProgram(tool, {"accumulate"}, l.replay, {});
              const std::string& out = replayed.out;
              const size_t from = out.size() < 2 ? 0 : out.rfind('\n', out.size() - 2);
              const std::string last = out.substr(from == std::string::npos ? 0 : from + 1);
              if (last.empty() || json::parse(last).value("text", "") != l.text) ++unreplayed;
            }
            peakKiB = std::max(peakKiB, l.peakKiB);
            cpuSeconds += l.cpuSeconds;
            audioSeconds += static_cast<double>(samples.size()) / (rate * channels) + pause;
            auto reference = bench::words(bench::spoken(r.reference));
            words += reference.size();
            errors += bench::wordErrors(reference, bench::words(bench::spoken(l.text)));
            if (reference.empty()) invented += bench::words(l.text).size();
            if (saysAPhraseThrice(l.text) && !saysAPhraseThrice(r.reference)) ++looped;
          }
          // On sounds without speech, the words invented stand for the WER.
          char wer[16];
          if (words > 0) {
            std::snprintf(wer, sizeof wer, "%5.1f%%", 100.0 * static_cast<double>(errors) / words);
          } else {
            std::snprintf(wer, sizeof wer, "%4zuw", invented);
          }
          std::printf(
              "%-15s %-13s %-5s %-6s %6s %9.0fms %6.0fms %8s %13.0fms %6.0fms %6.0fms %9.0fms "
              "%7.3f %8.1f %7zu %5zu\n",
              set.name.c_str(), engine.c_str(), busy ? "busy" : "idle",
              pause > 0 ? "0.3 s" : "none", wer, percentile(stops, 0.5) * 1000,
              percentile(stops, 0.95) * 1000, slowest.c_str(), percentile(partials, 0.5) * 1000,
              percentile(partials, 0.95) * 1000, percentile(gaps, 0.95) * 1000,
              percentile(sentenceWaits, 0.95) * 1000,
              audioSeconds > 0 ? cpuSeconds / audioSeconds : 0, peakKiB / 1024.0, unreplayed,
              looped);
        }
      }
  }
  std::system("pactl set-default-source mic16");
  fs::remove_all(work);
  return 0;
}
