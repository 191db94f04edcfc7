#pragma once

#include <memory>

#include "capture/capture.h"

namespace velmora {

// The microphone through the PulseAudio client library (also PipeWire's
// pulse server): the server's default source, recorded in 32-bit float at
// the source's own rate and channel count, in fragments of about 20 ms.
//
// The connection is made on first use, so commands that never ask about
// the microphone never touch the server. Nothing prompts: access is
// authorized unless the server refuses this client.
std::unique_ptr<CaptureService> newPulseCapture();

}  // namespace velmora
