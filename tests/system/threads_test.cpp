#include "system/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <stdexcept>

namespace velmora {
namespace {

// A thread that fails when memory has run out may find no memory for the
// report either; the report still arrives, and the process goes on.
TEST(Threads, FailureIsReportedWhenReportingItFailsAtFirst) {
  struct Case {
    std::function<void()> body;
    std::string what;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {[] { throw std::runtime_error("the disk is gone"); }, "the disk is gone"},
      {[] { throw 7; }, "unknown failure"},
  };
  for (const auto& c : cases) {
    std::promise<std::string> reported;
    auto attempts = std::make_shared<int>(0);
    ASSERT_TRUE(startThread(c.body, [&reported, attempts](const std::string& what) {
      if (++*attempts < 3) throw std::bad_alloc();
      reported.set_value(what);
    }));
    auto future = reported.get_future();
    EXPECT_EQ(future.get(), c.what);
    EXPECT_EQ(*attempts, 3);
  }
}

// Work that ends in time is seen done; work that does not goes on alone and
// still finishes, with what it owns, after the caller has moved on.
TEST(Threads, RunWithinWaitsNoLongerThanItsBudget) {
  using std::chrono::milliseconds;
  auto done = std::make_shared<std::atomic<int>>(0);
  const WaitBudget ample{milliseconds(60'000), milliseconds(60'000)};
  EXPECT_TRUE(runWithin(ample, [done] { ++*done; }));
  EXPECT_EQ(*done, 1);
  EXPECT_TRUE(runWithin(ample, [] { throw std::runtime_error("failed"); }));

  auto release = std::make_shared<std::promise<void>>();
  auto finished = std::make_shared<std::promise<void>>();
  EXPECT_FALSE(runWithin({milliseconds(1), milliseconds(1)}, [release, finished, done] {
    release->get_future().wait();
    ++*done;
    finished->set_value();
  }));
  release->set_value();
  finished->get_future().wait();
  EXPECT_EQ(*done, 2);
}

}  // namespace
}  // namespace velmora
