#pragma once

#include "system/process.h"

namespace velmora {

// The real standard streams: stdout through stdio (line-buffered, flushed
// per line), stderr through write(2), stdin through stdio. One per process,
// never destroyed.
Process& posixProcess();

// Flushes what stdio still holds and ends the process at once, without
// running destructors under threads that may still be working.
[[noreturn]] void exitProcess(int status);

}  // namespace velmora
