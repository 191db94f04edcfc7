#include "speech/pocketsphinx/exit_guard.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace velmora {
namespace {

constexpr size_t kReserve = size_t{1} << 20;

thread_local ExitGuard* current = nullptr;

}  // namespace

// Runs among the exit handlers, on the thread that called exit(). It is
// registered when the first guard is made, after every static object of
// the program, so it runs before their destructors.
void ExitGuard::onExit() {
  ExitGuard* guard = current;
  if (!guard) return;
  current = nullptr;
  guard->reserve_.reset();
  try {
    guard->failed_();
  } catch (...) {
    // Nothing more can be done from here; the final wait still ends the run.
  }
  for (;;) ::pause();
}

ExitGuard::ExitGuard(std::function<void()> failed)
    : failed_(std::move(failed)), reserve_(new char[kReserve]), outer_(current) {
  // Touched, so that the memory is really there to give back.
  std::fill_n(reserve_.get(), kReserve, 0);
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(onExit); });
  current = this;
}

ExitGuard::~ExitGuard() { current = outer_; }

}  // namespace velmora
