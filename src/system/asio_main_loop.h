#pragma once

#include <memory>

#include "system/main_loop.h"

namespace velmora {

// The main loop on a single-threaded Asio io_context; delayed tasks are
// steady_timer waits.
std::unique_ptr<MainLoop> newAsioMainLoop();

}  // namespace velmora
