#include "system/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "system/memory_reserve.h"

namespace velmora {
namespace {

// Hands `what` to `failed`. When memory is short even for that, gives back
// the reserve and tries again until it goes through: memory comes free as
// other threads end or fail, and the process ends through the main loop
// (a limit, a signal) in any case.
void report(const std::function<void(const std::string&)>& failed, const char* what) noexcept {
  if (!failed) return;
  for (;;) {
    try {
      failed(what);
      return;
    } catch (...) {
      releaseMemoryReserve();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool startThread(std::function<void()> body, std::function<void(const std::string&)> failed) {
  keepMemoryReserve();
  try {
    std::thread([body = std::move(body), failed = std::move(failed)] {
      try {
        body();
      } catch (const std::exception& error) {
        report(failed, error.what());
      } catch (...) {
        report(failed, "unknown failure");
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool runWithin(WaitBudget budget, const std::function<void()>& work) {
  struct Ending {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<ThreadTime> worker;
    bool done = false;
  };
  auto ending = std::make_shared<Ending>();
  // Called once, whether the work returns or throws.
  auto end = [ending] {
    {
      std::lock_guard lock(ending->mutex);
      ending->done = true;
    }
    ending->ended.notify_all();
  };
  if (!startThread(
          [work, end, ending] {
            {
              std::lock_guard lock(ending->mutex);
              ending->worker = ThreadTime::ofThisThread();
            }
            work();
            end();
          },
          [end](const std::string&) { end(); })) {
    work();
    return true;
  }
  std::unique_lock lock(ending->mutex);
  return waitWithin(
      lock, ending->ended, [&] { return ending->done; }, ending->worker, budget);
}

}  // namespace velmora
