#pragma once

namespace velmora {

// Starts this executable again, once, with glibc's malloc set to back its
// memory with transparent huge pages (GLIBC_TUNABLES, which glibc reads
// only as a process starts). Loading the speech models touches about
// 100 MB of fresh memory: in 4 KB pages its faults cost about 95 ms of
// system CPU at every start, in 2 MB pages next to nothing, and the peak
// memory stayed the same.
//
// Returns, changing nothing, when it does not apply: the variable names
// the setting already (the user's choice stands), a sanitizer's
// allocator is in use, or the executable cannot be started again.
// Call it first, before any thread or open file the new image would not
// know of.
void restartWithHugePages(char** argv);

}  // namespace velmora
