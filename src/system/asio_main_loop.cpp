#include "system/asio_main_loop.h"

#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <memory>

namespace velmora {
namespace {

class AsioMainLoop final : public MainLoop {
 public:
  AsioMainLoop() : work_(asio::make_work_guard(io_)) {}

  void post(Task task) override { asio::post(io_, std::move(task)); }

  void postAfter(Duration delay, Task task) override {
    // The deadline is taken now; the timer itself is made on the loop
    // thread so that no timer object is touched from two threads.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
    asio::post(io_, [this, deadline, task = std::move(task)]() mutable {
      auto timer = std::make_shared<asio::steady_timer>(io_, deadline);
      timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
        if (!error) task();
      });
    });
  }

  Duration now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

  int run() override {
    io_.run();
    return status_;
  }

  void quit(int status) override {
    status_ = status;
    io_.stop();
  }

  void whenReady(int fd, Readiness readiness, Task task) override {
    auto& descriptor = descriptors_[fd];
    // A duplicate of its own, which Asio may close: `fd` stays the caller's.
    if (!descriptor) descriptor = std::make_unique<asio::posix::stream_descriptor>(io_, ::dup(fd));
    auto wait = readiness == Readiness::writable ? asio::posix::descriptor_base::wait_write
                                                 : asio::posix::descriptor_base::wait_error;
    descriptor->async_wait(wait, [task = std::move(task)](const asio::error_code& error) {
      // Any other error is the descriptor's own: the task finds out for
      // itself when it writes.
      if (error != asio::error::operation_aborted) task();
    });
  }

  void handleInterrupts(std::function<void(int signal)> handler) override {
    interruptHandler_ = std::move(handler);
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    // A closed terminal, or a host that hangs up, stops as TERM does.
    signals_.add(SIGHUP);
    awaitInterrupt();
  }

 private:
  asio::io_context io_{1};
  // Keeps run() going while nothing is queued.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  int status_ = 0;

  void awaitInterrupt() {
    signals_.async_wait([this](const asio::error_code& error, int signal) {
      if (error) return;
      interruptHandler_(signal);
      awaitInterrupt();
    });
  }

  asio::signal_set signals_{io_};
  std::map<int, std::unique_ptr<asio::posix::stream_descriptor>> descriptors_;
  std::function<void(int)> interruptHandler_;
};

}  // namespace

std::unique_ptr<MainLoop> newAsioMainLoop() { return std::make_unique<AsioMainLoop>(); }

}  // namespace velmora
