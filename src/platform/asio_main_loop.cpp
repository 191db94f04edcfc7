#include "platform/asio_main_loop.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>

namespace velmora {

AsioMainLoop::AsioMainLoop() : work_(asio::make_work_guard(io_)) {}

void AsioMainLoop::post(Task task) { asio::post(io_, std::move(task)); }

void AsioMainLoop::postAfter(Duration delay, Task task) {
  // The deadline is taken now; the timer itself is made on the loop thread
  // so that no timer object is touched from two threads.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
  asio::post(io_, [this, deadline, task = std::move(task)]() mutable {
    auto timer = std::make_shared<asio::steady_timer>(io_, deadline);
    timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
      if (!error) task();
    });
  });
}

void AsioMainLoop::run() { io_.run(); }

}  // namespace velmora
