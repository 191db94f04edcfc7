#include "system/exit_guard.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "system/memory_reserve.h"

namespace velmora {
namespace {

thread_local ExitGuard* current = nullptr;

}  // namespace

// Runs among the exit handlers, on the thread that called exit(). It is
// registered when the first guard is made, after every static object of
// the program, so it runs before their destructors.
void ExitGuard::onExit() {
  ExitGuard* guard = current;
  if (!guard) return;
  current = nullptr;
  releaseMemoryReserve();
  try {
    guard->failed_();
  } catch (...) {
    // Nothing more can be done from here; the final wait still ends the run.
  }
  for (;;) ::pause();
}

ExitGuard::ExitGuard(std::function<void()> failed) : failed_(std::move(failed)), outer_(current) {
  keepMemoryReserve();
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(onExit); });
  current = this;
}

ExitGuard::~ExitGuard() { current = outer_; }

}  // namespace velmora
