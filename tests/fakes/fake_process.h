#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "system/process.h"

namespace velmora {

// Standard streams for tests: scripted input lines, captured output,
// detached bodies kept for the test to run when it chooses.
class FakeProcess final : public Process {
 public:
  std::deque<std::string> input;
  std::string out;
  std::vector<std::function<void()>> detached;

  void writeOut(std::string_view line) override { out.append(line); }
  void writeErr(std::string_view line) override {
    std::lock_guard lock(mutex_);
    err_.append(line);
  }
  bool readLine(std::string& line) override {
    if (input.empty()) return false;
    line = std::move(input.front());
    input.pop_front();
    return true;
  }
  void detach(std::function<void()> body) override { detached.push_back(std::move(body)); }

  std::string err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }
  // Standard output split into lines, without their line feeds.
  std::vector<std::string> outLines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out.substr(start, end - start));
    }
    return lines;
  }

 private:
  mutable std::mutex mutex_;
  std::string err_;
};

}  // namespace velmora
