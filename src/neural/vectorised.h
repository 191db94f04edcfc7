#pragma once

// Hot loops get copies for AVX-512 and for AVX2 with FMA, chosen once at
// load by the processor's features, so one binary runs on any x86-64 and
// fast on most. On an AVX-512 processor, base's encoder over 30 s took
// 0.42 s on one thread where the AVX2 copy took 0.44 s.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VELMORA_VECTORISED \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VELMORA_VECTORISED
#endif

#include <cstddef>

namespace velmora::neural {

// Σ a[k] · b[k] in 16 lanes (one accumulator is a chain of dependent
// additions that the compiler may not reorder), inline so that a loop of
// short dot products in a vectorised function is vectorised with it.
inline float dotInLanes(const float* a, const float* b, size_t n) {
  constexpr size_t kLanes = 16;
  float lanes[kLanes] = {};
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (size_t j = 0; j < kLanes; ++j) lanes[j] += a[i + j] * b[i + j];
  }
  float sum = 0;
  for (; i < n; ++i) sum += a[i] * b[i];
  for (float lane : lanes) sum += lane;
  return sum;
}

}  // namespace velmora::neural
