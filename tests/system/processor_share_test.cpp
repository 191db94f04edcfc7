#include "system/processor_share.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/one_core.h"

namespace velmora {
namespace {

// The scheduler's line, and what is not one.
TEST(ProcessorShare, ReadsTheSchedulersLine) {
  struct Case {
    const char* line;
    bool read;
    uint64_t ran, waited;
  } cases[] = {
      {"144401 86342 2\n", true, 144401, 86342},
      {"18446744073709551615 0 9\n", true, 18446744073709551615ull, 0},
      {"", false, 0, 0},
      {"144401\n", false, 0, 0},
      {"144401 x 2\n", false, 0, 0},
      {"-5 6 2\n", false, 0, 0},
      {"144401 86342", false, 0, 0},  // cut short: the last figure may be too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto times = ProcessorShare::parse(c.line);
    ASSERT_EQ(times.has_value(), c.read);
    if (!times) continue;
    EXPECT_EQ(times->ranNs, c.ran);
    EXPECT_EQ(times->waitedNs, c.waited);
  }
}

void spinFor(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Three threads that want one core get a third of it each: the process
// gets well under half of what it was ready to use.
TEST(ProcessorShare, ThreadsSharingOneCoreGetAShareOfIt) {
  const cpu_set_t one = testing::firstAllowedCore();
  ProcessorShare share;
  share.sinceLast();  // from here on
  std::vector<std::thread> threads;
  threads.reserve(3);
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&one] {
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      spinFor(std::chrono::milliseconds(600));
    });
  }
  std::optional<double> got;
  // Read while they spin: the figures of threads that ended are gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  got = share.sinceLast();
  for (auto& thread : threads) thread.join();
  if (!got) GTEST_SKIP() << "the scheduler keeps no figures here";
  EXPECT_LT(*got, 0.5);
}

}  // namespace
}  // namespace velmora
