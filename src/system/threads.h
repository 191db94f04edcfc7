#pragma once

#include <functional>
#include <string>

#include "system/wait_budget.h"

namespace velmora {

// The one way this program starts a thread. Threads are never joined: the
// process ends through _exit while they may still wait for input, audio or
// a disk.
//
// Whatever `body` throws is caught on the thread and handed to `failed`,
// with a description, so that no thread ends the process by itself; the
// caller passes the failure on to the main loop. A `failed` that throws
// (memory short even for the report) is called again, with memory set
// aside for it given back, until it goes through. False, with nothing
// started, when the system has no thread to give (no memory, a limit).
[[nodiscard]] bool startThread(std::function<void()> body,
                               std::function<void(const std::string&)> failed);

// Runs `work` on a thread of its own and waits for it within `budget`.
// True when it ended in time, returning or throwing (or when no thread
// could be had and it ran here, as long as it took): what it did is then
// seen by the caller. False when it is still running: it goes on alone, so
// it must own whatever it touches.
bool runWithin(WaitBudget budget, const std::function<void()>& work);

}  // namespace velmora
