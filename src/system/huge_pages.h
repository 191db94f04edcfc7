#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Starts this executable again, once, with glibc's malloc set to back its
// memory with transparent huge pages (GLIBC_TUNABLES, which glibc reads
// only as a process starts). Loading the speech models touches about
// 100 MB of fresh memory. In 4 KB pages a warm start took about 11,000
// page faults; with these settings about 3,500, and 30% less CPU. A
// dictation's peak memory grew by under 3 MB: 2 MB pages are resident
// whole.
//
// In the same restart, OPENBLAS_NUM_THREADS=1 and OMP_WAIT_POLICY=PASSIVE
// when they are unset, so that the BLAS that the speech libraries load
// starts no threads of its own and OpenMP's threads do not spin (see the
// definition).
//
// Returns, changing nothing, when neither applies: the variables say what
// is wanted already (the user's choice stands; a sanitizer's allocator
// leaves the tunables alone), or the executable cannot be started again.
// Call it first, before any thread or open file the new image would not
// know of.
void restartWithStartSettings(char** argv);

// The value of GLIBC_TUNABLES to start again with, given its value now:
// the settings it does not name added to it. Nothing when it names them
// all.
std::optional<std::string> hugePageTunables(std::string_view tunables);

}  // namespace velmora
