#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>

namespace velmora {

// How long a caller waits for work that runs on another thread: until the
// work has used `work` of its thread's processor time since the wait
// began, and never more than `longest` in all. Counting the work's own
// time gives a loaded machine the result that an idle one has in `work`,
// for as long as `longest` allows.
struct WaitBudget {
  std::chrono::milliseconds work;
  std::chrono::milliseconds longest;
};

// The processor time of one thread, which other threads can read while
// it runs.
class ThreadTime {
 public:
  // The calling thread's; where the system cannot tell it, the time on
  // the wall, which counts as though the thread never had to wait.
  static ThreadTime ofThisThread();
  // So far, from some fixed point; nothing when it cannot be read.
  std::optional<std::chrono::nanoseconds> now() const;

 private:
  explicit ThreadTime(clockid_t clock) : clock_(clock) {}
  clockid_t clock_;
};

// Waits on `wake`, with `lock` held, until `done()` holds or `budget` is
// spent; whether `done()` holds. `worker` is the working thread's time,
// set under `lock` once the worker runs (until then it has used none), and
// read only while `done()` is false: so the worker must make `done()` true
// under the same lock before it ends.
bool waitWithin(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                const std::function<bool()>& done, const std::optional<ThreadTime>& worker,
                WaitBudget budget);

}  // namespace velmora
