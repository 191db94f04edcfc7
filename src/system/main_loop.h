#pragma once

#include <chrono>
#include <functional>

namespace velmora {

// The main thread's event loop. Tasks run one at a time on the thread that
// called run(); delayed tasks run no earlier than their deadline on a
// monotonic clock, in deadline order. Tasks are never cancelled.
class MainLoop {
 public:
  using Task = std::function<void()>;
  using Duration = std::chrono::duration<double>;

  virtual ~MainLoop() = default;

  // Queues `task`. Safe from any thread.
  virtual void post(Task task) = 0;

  // Queues `task` to run `delay` from now. Safe from any thread.
  virtual void postAfter(Duration delay, Task task) = 0;

  // The loop's monotonic clock, from an arbitrary start.
  virtual Duration now() const = 0;

  // Runs tasks until a task calls quit(); returns the status given there.
  virtual int run() = 0;

  // Called from a task: no further task runs, and run() returns `status`.
  virtual void quit(int status) = 0;

  // What a file descriptor can be waited for.
  enum class Readiness {
    writable,  // it takes more (or writing would fail at once)
    failed,    // its other end is gone (a pipe whose reader closed it)
  };

  // Runs `task` once, as a task, when `fd` is ready in that way. `fd`
  // stays the caller's. Called from a task.
  virtual void whenReady(int fd, Readiness readiness, Task task) = 0;

  // From now on SIGINT, SIGTERM and SIGHUP no longer end the process: each one
  // runs `handler` with its number, as a task.
  virtual void handleInterrupts(std::function<void(int signal)> handler) = 0;
};

}  // namespace velmora
