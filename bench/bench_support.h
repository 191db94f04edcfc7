#pragma once

// Small helpers shared by the benchmarks: scoring and reference texts.
// Children run through the tests' runner (support/run_tool.h).

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "support/audio_files.h"
#include "support/run_tool.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[hyp.size()];
}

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
