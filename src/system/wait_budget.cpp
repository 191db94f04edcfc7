#include "system/wait_budget.h"

#include <pthread.h>

#include <algorithm>

namespace velmora {
namespace {

// How often a wait looks at the worker's time: the budget is kept to
// within this much.
constexpr std::chrono::milliseconds kLook{5};

}  // namespace

ThreadTime ThreadTime::ofThisThread() {
  clockid_t clock = CLOCK_MONOTONIC;
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) clock = CLOCK_MONOTONIC;
  return ThreadTime(clock);
}

std::optional<std::chrono::nanoseconds> ThreadTime::now() const {
  timespec at{};
  if (clock_gettime(clock_, &at) != 0) return std::nullopt;
  return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}

bool waitWithin(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                const std::function<bool()>& done, const std::optional<ThreadTime>& worker,
                WaitBudget budget) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + budget.longest;
  // The worker's time when the wait began, or when it was first seen.
  std::optional<std::chrono::nanoseconds> from;
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    if (worker) {
      std::optional<std::chrono::nanoseconds> used = worker->now();
      if (!used) return false;
      if (!from) from = used;
      if (*used - *from >= budget.work) return false;
    }
    wake.wait_for(lock, std::min<Clock::duration>(kLook, deadline - now));
  }
  return true;
}

}  // namespace velmora
