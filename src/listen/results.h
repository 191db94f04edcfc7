#pragma once

#include <optional>

#include "platform/speech.h"

namespace velmora {

struct ProcessState;

// One report of the recognizer, on the main loop: the result goes into the
// transcript and out as a "partial" line, or ends the run when final; an
// error ends the run, normally while stopping and with status 3 otherwise.
void handleRecognition(ProcessState& state, const std::optional<RecognitionResult>& result,
                       const std::optional<RecognitionError>& error);

}  // namespace velmora
