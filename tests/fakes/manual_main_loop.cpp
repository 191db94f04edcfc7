/*
 * Runs posted tasks in deadline order on the calling thread, without real waiting. runAll() and
 * advance() both go through runNext() and differ in the limit they pass; after quit() it refuses
 * further tasks, and the first status given stays.
 */
#include "fakes/manual_main_loop.h"

#include <limits>

namespace velmora {

void ManualMainLoop::postAfter(Duration delay, Task task) {
  std::lock_guard lock(mutex_);
  tasks_.emplace(std::make_pair((now_ + delay).count(), sequence_++), std::move(task));
}

bool ManualMainLoop::runNext(Duration limit) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (quit_ || tasks_.empty() || tasks_.begin()->first.first > limit.count()) return false;
    auto node = tasks_.extract(tasks_.begin());
    // The clock never goes back: a task due at 5, reached after busy() moved the clock to 7, runs
    // at 7.
    if (Duration(node.key().first) > now_) now_ = Duration(node.key().first);
    task = std::move(node.mapped());
  }
  // Runs with the mutex released, since a task may itself post, quit or read the clock, and each
  // of these locks it.
  task();
  return true;
}

int ManualMainLoop::run() {
  if (script) {
    script();
  } else {
    runAll();
  }
  std::lock_guard lock(mutex_);
  return status_;
}

void ManualMainLoop::quit(int status) {
  std::lock_guard lock(mutex_);
  if (quit_) return;
  quit_ = true;
  status_ = status;
}

void ManualMainLoop::runAll() {
  while (runNext(Duration(std::numeric_limits<double>::infinity()))) {
  }
}

void ManualMainLoop::advance(Duration delay) {
  Duration limit = now() + delay;
  while (runNext(limit)) {
  }
  std::lock_guard lock(mutex_);
  // After quit() the clock stays where the run ended.
  if (!quit_) now_ = limit;
}

void ManualMainLoop::busy(Duration time) {
  std::lock_guard lock(mutex_);
  now_ += time;
}

MainLoop::Duration ManualMainLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace velmora
