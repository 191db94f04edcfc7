#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "platform/main_loop.h"

namespace velmora {

// The main loop on a single-threaded io_context; delayed tasks are
// steady_timer waits.
class AsioMainLoop final : public MainLoop {
 public:
  AsioMainLoop();
  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;
  void run() override;

 private:
  asio::io_context io_{1};
  // Keeps run() going while nothing is queued.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
};

}  // namespace velmora
