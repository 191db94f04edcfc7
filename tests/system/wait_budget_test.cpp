#include "system/wait_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "system/threads.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// A wait counts the worker's own processor time, not the time on the wall:
// a worker that waits itself (as one does on a loaded machine) is waited
// for far past its budget of work, and one that works is left once it has
// had its budget, however long the wait may last.
TEST(WaitBudget, CountsTheWorkersOwnTime) {
  enum class Work { sleeps, spins };
  struct Case {
    const char* name;
    Work work;
    WaitBudget budget;
    bool waitedFor;
  };
  const Case cases[] = {
      {"sleeping 0.3 s, 20 ms of work",
       Work::sleeps,
       {milliseconds(20), milliseconds(600'000)},
       true},
      {"spinning, 20 ms of work", Work::spins, {milliseconds(20), milliseconds(600'000)}, false},
      {"sleeping 0.3 s, 50 ms in all",
       Work::sleeps,
       {milliseconds(600'000), milliseconds(50)},
       false},
  };
  for (const Case& c : cases) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto used = std::make_shared<std::atomic<int64_t>>(-1);  // ns, once it stops
    const bool waited = runWithin(c.budget, [work = c.work, release, used] {
      const ThreadTime time = ThreadTime::ofThisThread();
      const auto from = time.now();
      if (work == Work::sleeps) {
        std::this_thread::sleep_for(milliseconds(300));
      } else {
        while (!*release) {
        }
      }
      used->store((*time.now() - *from).count());
    });
    EXPECT_EQ(waited, c.waitedFor) << c.name;
    *release = true;
    // The worker goes on alone when left; bounded, so that it cannot hang.
    for (int i = 0; i < 6000 && *used < 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    ASSERT_GE(*used, 0) << c.name;
    if (c.work == Work::spins) {
      EXPECT_GE(*used, std::chrono::nanoseconds(c.budget.work).count()) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmora
