#pragma once

// Small helpers shared by the benchmarks: scoring and reference texts.
// Children run through the tests' runner (support/run_tool.h).

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_files.h"
#include "support/run_tool.h"
#include "support/word_errors.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using velmora::testing::wordErrors;
using velmora::testing::words;

// Reference texts by recording name, from a file of "words (name)" lines
// such as the librivox test data's transcription.
inline std::map<std::string, std::string> references(const std::string& path) {
  std::map<std::string, std::string> refs;
  std::ifstream in(path);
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

// A 16 kHz recording of no samples at `path`: a run given it times the
// start up to a ready decoder. False when sox could not write it.
inline bool writeEmptyRecording(const std::string& path) {
  return std::system(("sox -n -r 16000 -c 1 -b 16 " + path + " trim 0 0").c_str()) == 0;
}

inline std::string baseName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

inline long selfPeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
