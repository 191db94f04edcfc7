#include "system/threads.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmora
