/*
 * Ends a run in two stages: a stop closes the input and starts the final wait, then `finish` or
 * `failRecognition` writes the last line and exits.
 */
#include "listen/stopping.h"

#include "app/state.h"
#include "events/errors.h"
#include "events/event.h"

namespace velmora {

void stopListening(ProcessState& state) {
  // Later requests return here, so the final wait counts from the first one.
  if (state.stopping) return;
  state.stopping = true;
  state.session->stopRunning();
  state.request->endAudio();
  // If recognition finishes earlier, the process has exited before this fires.
  state.platform.loop.postAfter(MainLoop::Duration(state.finalWaitSeconds),
                                [&state] { finish(state, kExitOk); });
}

void finish(ProcessState& state, int status) {
  Process& process = state.platform.process;
  if (state.finished) process.exit(status);
  state.finished = true;
  if (state.audioRecorder) state.audioRecorder->close();
  emit(process, Event{{"type", std::string("final")}, {"text", state.transcript.text()}});
  process.exit(status);
}

void failRecognition(ProcessState& state, std::string_view description) {
  if (state.audioRecorder) state.audioRecorder->close();
  failWith(state.platform.process, codes::kRecognitionFailed, description, kExitRecognizerError);
}

}  // namespace velmora
