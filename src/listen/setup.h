#pragma once

namespace velmora {

struct ProcessState;

// The listen command: checks support and permissions, wires the microphone
// through the sink into recognition, announces "listening", arms the stop
// sources and hands the main thread to the main loop. Every set-up failure
// ends the process with one error line and status 2.
[[noreturn]] void listen(ProcessState& state);

}  // namespace velmora
