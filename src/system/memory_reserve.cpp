#include "system/memory_reserve.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

namespace velmora {
namespace {

constexpr size_t kReserveBytes = size_t{1} << 20;
std::atomic<char*> reserve{nullptr};

}  // namespace

void keepMemoryReserve() {
  static std::once_flag kept;
  std::call_once(kept, [] {
    char* bytes = new (std::nothrow) char[kReserveBytes];
    if (!bytes) return;
    // Touched, so that the memory is really there to give back.
    std::fill_n(bytes, kReserveBytes, 0);
    reserve.store(bytes);
  });
}

bool releaseMemoryReserve() {
  char* bytes = reserve.exchange(nullptr);
  delete[] bytes;
  return bytes != nullptr;
}

}  // namespace velmora
