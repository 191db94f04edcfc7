#pragma once

#include <memory>
#include <string>

#include "capture/capture.h"

namespace velmora {

// A recording that stands in for the microphone: any file libsndfile
// reads, delivered at real-time pace in buffers of about 20 ms on a
// capture thread of its own. The end of the file ends capture, as if the
// host had asked to stop. The device is named after the file.
std::unique_ptr<CaptureService> newFileCapture(std::string path);

}  // namespace velmora
