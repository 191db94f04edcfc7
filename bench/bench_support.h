#pragma once

// Small helpers shared by the benchmarks: running the executable as a
// child with piped input, and reading the resources it used.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pocketsphinx.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/model_locator.h"
#include "platform/stream_decoder.h"
#include "support/audio_files.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct ChildRun {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
  size_t outBytes = 0;
  std::string out;
  int status = -1;
};

struct Child {
  pid_t pid;
  int in;   // its standard input
  int out;  // its standard output
};

// Starts `program args...` with pipes for standard input and output and
// standard error on /dev/null.
inline Child spawn(const std::string& program, std::vector<std::string> args) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return Child{pid, in[1], out[0]};
}

// Runs `program args...` with `input` on stdin; keeps stdout when asked.
inline ChildRun runChild(const std::string& program, std::vector<std::string> args,
                         const std::string& input, bool keepOutput = false) {
  auto start = Clock::now();
  Child child = spawn(program, std::move(args));
  std::thread feeder([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(child.in, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(child.in);
  });
  ChildRun run;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) {
    run.outBytes += static_cast<size_t>(n);
    if (keepOutput) run.out.append(buffer, static_cast<size_t>(n));
  }
  close(child.out);
  feeder.join();
  int status = 0;
  rusage usage{};
  wait4(child.pid, &status, 0, &usage);
  run.wallSeconds = seconds(Clock::now() - start);
  run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lowercase words without punctuation, for scoring.
inline std::vector<std::string> words(const std::string& text) {
  std::string clean;
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'' || c == ' ') {
      clean.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  std::istringstream in(clean);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Word-level edit distance: substitutions, insertions and deletions.
inline size_t wordErrors(const std::vector<std::string>& ref, const std::vector<std::string>& hyp) {
  std::vector<size_t> row(hyp.size() + 1);
  for (size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= ref.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= hyp.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[hyp.size()];
}

// The reference texts of the librivox recordings, by file name without
// extension.
inline std::map<std::string, std::string> librivoxReferences() {
  std::map<std::string, std::string> refs;
  std::ifstream in(velmora::testing::kTestData + "/librivox/transcription");
  for (std::string line; std::getline(in, line);) {
    auto open = line.rfind('(');
    std::string text = line.substr(0, open);
    for (const char* tag : {"<s>", "</s>"}) {
      for (size_t at; (at = text.find(tag)) != std::string::npos;) text.erase(at, std::strlen(tag));
    }
    refs[line.substr(open + 1, line.rfind(')') - open - 1)] = text;
  }
  return refs;
}

inline std::string baseName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

// A PocketSphinx decoder on the packaged US English model, configured as
// the recognizer configures its own; never freed.
inline ps_decoder_t* packagedDecoder() {
  auto model = *velmora::ModelLocator::fromEnvironment().find("en-US");
  return velmora::Decoder::load(model).release()->get();
}

inline long selfPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
