#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LEAK_CHECKS 1
#endif

#ifdef VELMORA_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora {

// Marks `object` as kept on purpose until the process ends: threads that
// are never joined may still reach it, so it is never destroyed. The leak
// checker is told so; everything else it reports is a real leak.
template <class T>
T* keepForever(T* object) {
#ifdef VELMORA_LEAK_CHECKS
  __lsan_ignore_object(object);
#endif
  return object;
}

}  // namespace velmora
