#pragma once

#include <string_view>

namespace velmora {

struct ProcessState;

// Winds the run down, once: stops capture, ends the audio, and forces
// finish(0) after the final wait should the recognizer stay silent.
void stopListening(ProcessState& state);

// Closes the recorder, writes the "final" line and exits, once; a later
// call only exits with its own status.
[[noreturn]] void finish(ProcessState& state, int status);

// A recognizer error while running: the recording is closed so that it is
// complete, then the "recognition_failed" line and exit status 3.
[[noreturn]] void failRecognition(ProcessState& state, std::string_view description);

}  // namespace velmora
