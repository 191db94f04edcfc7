#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "events/event.h"
#include "system/main_loop.h"
#include "system/process.h"

namespace velmora {

// The event lines of a run that goes on while they are written: from the
// main loop, which never waits for the host to read them.
//
// A host that lags gets the latest partial line and never a backlog of
// stale ones: every partial carries the whole transcript, so a newer one
// takes the place of one that has not started going out. Other lines are
// never dropped or reordered. A host that closes standard output is
// noticed at the next write, or at once where the system tells (a pipe).
class EventOutput {
 public:
  // `readerGone` runs once, as a task, when the host closes standard output.
  EventOutput(Process& process, MainLoop& loop, std::function<void()> readerGone);

  void emit(const Event& event);

  // Runs `done` once every line emitted so far has been written (at once
  // when none waits), unless the reader goes first.
  void afterWritten(std::function<void()> done);

 private:
  struct Line {
    std::string text;
    bool partial;
  };

  void write();
  void gone();

  Process& process_;
  MainLoop& loop_;
  std::function<void()> readerGone_;
  std::deque<Line> queue_;
  size_t sent_ = 0;  // bytes of the front line already written
  bool waiting_ = false;
  bool gone_ = false;
  std::vector<std::function<void()>> afterWritten_;
};

}  // namespace velmora
