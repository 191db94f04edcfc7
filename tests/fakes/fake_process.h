#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "system/process.h"

namespace velmora {

// Standard streams for tests: scripted input lines, captured output, a
// reader of standard output that the test can slow down or take away, and
// detached bodies kept for the test to run when it chooses.
class FakeProcess final : public Process {
 public:
  std::deque<std::string> input;
  std::string out;
  std::vector<std::function<void()>> detached;
  std::vector<std::function<void(const std::string&)>> detachedFailures;
  // Bytes standard output takes before the reader must read; unlimited
  // unless a test says otherwise.
  size_t room = std::numeric_limits<size_t>::max();
  bool readerGone = false;

  bool writeOut(std::string_view line) override {
    if (readerGone) return false;
    out.append(line);
    return true;
  }
  OutWrite writeOutNow(std::string_view data) override {
    if (readerGone) return OutWrite{0, true};
    size_t n = std::min(room, data.size());
    out.append(data.substr(0, n));
    room -= n;
    return OutWrite{n, false};
  }
  void whenOut(MainLoop& loop, MainLoop::Readiness readiness, MainLoop::Task task) override {
    waiting_.push_back(Waiting{&loop, readiness, std::move(task)});
    wake();
  }
  // The reader takes `bytes` more; writers that waited for room go on.
  void read(size_t bytes) {
    room += bytes;
    wake();
  }
  // The reader closes standard output.
  void closeOut() {
    readerGone = true;
    wake();
  }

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
  bool detach(std::function<void()> body, std::function<void(const std::string&)> failed) override {
    detached.push_back(std::move(body));
    detachedFailures.push_back(std::move(failed));
    return true;
  }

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
  struct Waiting {
    MainLoop* loop;
    MainLoop::Readiness readiness;
    MainLoop::Task task;
  };
  // Posts the waits that are ready now.
  void wake() {
    std::vector<Waiting> still;
    for (auto& w : waiting_) {
      bool ready = readerGone || (w.readiness == MainLoop::Readiness::writable && room > 0);
      if (ready) {
        w.loop->post(std::move(w.task));
      } else {
        still.push_back(std::move(w));
      }
    }
    waiting_ = std::move(still);
  }

  std::vector<Waiting> waiting_;
  mutable std::mutex mutex_;
  std::string err_;
};

}  // namespace velmora
