#pragma once

// Hot loops get a second copy for AVX2 with FMA, chosen once at load by the
// processor's features, so one binary runs on any x86-64 and fast on most.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VELMORA_VECTORISED __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VELMORA_VECTORISED
#endif
