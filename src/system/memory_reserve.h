#pragma once

namespace velmora {

// One megabyte set aside while memory is plentiful, for the one failure
// that ends a run: reporting it takes a few allocations (a message, a task
// posted to the main loop), and the usual reason a thread fails is that
// memory ran out.

// Sets the reserve aside, once per process; later calls do nothing. Any
// thread.
void keepMemoryReserve();

// Gives the reserve back, so that a report can be made; false when it was
// given back already (or never had). Any thread.
bool releaseMemoryReserve();

}  // namespace velmora
