#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "system/main_loop.h"

namespace velmora {

// A main loop for tests, on a clock that moves only when told to: delays
// cost no waiting, and the order of tasks is exact.
class ManualMainLoop final : public MainLoop {
 public:
  void post(Task task) override { postAfter(Duration(0), std::move(task)); }
  void postAfter(Duration delay, Task task) override;

  // What run() does: by default runAll(); a test sets its own scenario,
  // which then runs where the program hands over to its main loop.
  std::function<void()> script;

  // The script, then the status given to quit(), or -1 when none was.
  int run() override;
  // No task runs any more.
  void quit(int status) override;

  // Descriptors are the fakes' business (see FakeProcess): never ready here.
  void whenReady(int, Readiness, Task) override {}

  void handleInterrupts(std::function<void(int signal)> handler) override {
    interruptHandler = std::move(handler);
  }
  // What the loop would run for a signal; empty until asked for.
  std::function<void(int signal)> interruptHandler;

  // Runs every task, moving the clock to each deadline in turn, until none
  // is left or a task quits.
  void runAll();

  // Runs the tasks due by now + `delay`, then leaves the clock there.
  void advance(Duration delay);

  Duration now() const override;

  // From inside a task: the task took `time`, so the clock moves on and
  // whatever falls due meanwhile runs late.
  void busy(Duration time);

 private:
  bool runNext(Duration limit);

  mutable std::mutex mutex_;
  Duration now_{0};
  uint64_t sequence_ = 0;
  bool quit_ = false;
  int status_ = -1;
  // (deadline, sequence) keeps tasks with equal deadlines in posting order.
  std::map<std::pair<double, uint64_t>, Task> tasks_;
};

}  // namespace velmora
