#pragma once

#include <functional>

namespace velmora {

// The speech library calls exit() when an allocation fails and on many
// damaged files: on the recognition thread, that would end the process
// with no line for the host. While an ExitGuard lives, an exit() on its
// thread runs `failed` instead (which reports through the main loop), then
// blocks that thread for good; the main loop writes the error line and
// ends the process as usual. exit() on any other thread ends the process
// as it always did.
//
// The usual reason is that memory ran out, so the process's memory reserve
// (see memory_reserve.h) is given back before `failed` runs: reporting
// needs a little.
class ExitGuard {
 public:
  explicit ExitGuard(std::function<void()> failed);
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  static void onExit();

  std::function<void()> failed_;
  ExitGuard* outer_;
};

}  // namespace velmora
