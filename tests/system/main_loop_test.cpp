/*
 * Checks in which order two main loops run their tasks, and that quitting stops them: the one from
 * newAsioMainLoop() against real time, ManualMainLoop against a clock that the test moves.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fakes/manual_main_loop.h"
#include "system/asio_main_loop.h"

namespace velmora {
namespace {

TEST(MainLoopThreads, TasksRunInOrderOnTheLoopThread) {
  auto owned = newAsioMainLoop();
  MainLoop& loop = *owned;
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  auto note = [&](const std::string& what) {
    return [&, what] {
      order.push_back(what);
      threads.push_back(std::this_thread::get_id());
    };
  };
  // The later deadline is posted first, so running in posting order would fail.
  loop.postAfter(MainLoop::Duration(0.06), note("late"));
  loop.postAfter(MainLoop::Duration(0.03), note("early"));
  std::thread other([&] { loop.post(note("posted from another thread")); });
  other.join();
  loop.postAfter(MainLoop::Duration(0.1), [&] {
    loop.quit(7);
    // Posted once quit() has been called, so it must not run: the expected order lacks it.
    loop.post(note("after quit"));
  });
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(order, (std::vector<std::string>{"posted from another thread", "early", "late"}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ManualMainLoop, RunsDueTasksInDeadlineOrder) {
  ManualMainLoop loop;
  std::string order;
  loop.postAfter(MainLoop::Duration(4), [&] { order += "4"; });
  loop.postAfter(MainLoop::Duration(1), [&] {
    order += "1";
    loop.post([&] { order += "n"; });
  });
  // Shares its deadline with the task before it, so posting order decides, and "n", posted while
  // that one runs, comes after both.
  loop.postAfter(MainLoop::Duration(1), [&] { order += "1b"; });
  loop.advance(MainLoop::Duration(2));
  EXPECT_EQ(order, "11bn");
  EXPECT_DOUBLE_EQ(loop.now().count(), 2);
  // Due at 2 + 5 = 7, so run() passes the task due at 4 first.
  loop.postAfter(MainLoop::Duration(5), [&] {
    loop.quit(3);
    loop.post([&] { order += "q"; });
  });
  EXPECT_EQ(loop.run(), 3);
  EXPECT_EQ(order, "11bn4");
}

}  // namespace
}  // namespace velmora
