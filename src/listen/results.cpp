/*
 * Routes one recognizer report to the transcript, the event output or the end of the process.
 */
#include "listen/results.h"

#include "app/state.h"
#include "events/errors.h"
#include "events/event.h"
#include "listen/stopping.h"

namespace velmora {

void handleRecognition(ProcessState& state, const std::optional<RecognitionResult>& result,
                       const std::optional<RecognitionError>& error) {
  if (result) {
    state.transcript.add(result->text, result->endsUtterance);
    // `finish` does not return, so a final result is not also sent out as a "partial" line.
    if (result->isFinal) finish(state, kExitOk);
    emit(state.platform.process,
         Event{{"type", std::string("partial")}, {"text", state.transcript.text()}});
  }
  if (error) {
    if (state.stopping) finish(state, kExitOk);
    failRecognition(state, error->description);
  }
}

}  // namespace velmora
