#pragma once

#include <sched.h>

namespace velmora::testing {

// The first core that the calling thread may run on, alone in a set: for
// tests that need threads to share one core. All allowed cores when the
// affinity cannot be read.
inline cpu_set_t firstAllowedCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return allowed;
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  return one;
}

}  // namespace velmora::testing
