#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/main_loop.h"

namespace velmora {

// A main loop for tests, on a clock that moves only when told to: delays
// cost no waiting, and the order of tasks is exact.
class ManualMainLoop final : public MainLoop {
 public:
  void post(Task task) override { postAfter(Duration(0), std::move(task)); }
  void postAfter(Duration delay, Task task) override;

  // Runs every task, moving the clock to each deadline in turn, until none
  // is left.
  void run() override;

  // Runs the tasks due by now + `delay`, then leaves the clock there.
  void advance(Duration delay);

  Duration now() const;
  size_t pending() const;

 private:
  bool runNext(Duration limit);

  mutable std::mutex mutex_;
  Duration now_{0};
  uint64_t sequence_ = 0;
  // (deadline, sequence) keeps tasks with equal deadlines in posting order.
  std::map<std::pair<double, uint64_t>, Task> tasks_;
};

}  // namespace velmora
