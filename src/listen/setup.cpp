/*
 * Takes a run from its first checks to the main loop, building the chain of device, session, sink
 * and recognition request inside the shared state. Permissions are settled before a device is
 * touched, and the sink is attached before the session starts. Lost input, the stop reader and the
 * time limit all post to the loop and meet in `stopListening`, which acts on the first of them.
 */
#include "listen/setup.h"

#include <future>
#include <memory>

#include "app/arguments.h"
#include "app/state.h"
#include "events/errors.h"
#include "events/event.h"
#include "listen/results.h"
#include "listen/stop_reader.h"
#include "listen/stopping.h"

namespace velmora {
namespace {

// Asks through `request` and blocks until its completion has run (on a
// thread of the platform's), then reads the state again.
template <typename Read, typename Request>
Permission askIfUndetermined(Read read, Request request) {
  Permission permission = read();
  if (permission != Permission::notDetermined) return permission;
  // Shared with the completion, which runs on another thread: this function may return as soon as
  // the wait ends, while `set_value` is still finishing there. The completion has to run exactly
  // once; with none the wait never ends, and a second `set_value` would throw.
  auto answered = std::make_shared<std::promise<void>>();
  std::future<void> done = answered->get_future();
  request([answered] { answered->set_value(); });
  done.wait();
  // The completion carries no answer, so the state is read again; it may now be denied as well as
  // authorized.
  return read();
}

// The debug meter: one line a second for the rest of the process.
void scheduleMeter(ProcessState& state) {
  // Each tick arms the next one. `loudest` covers the time since the previous tick, `buffers` the
  // whole run.
  state.platform.loop.postAfter(MainLoop::Duration(1.0), [&state] {
    auto [buffers, loudest] = state.sink->sample();
    state.platform.process.writeErr(meterLine(buffers, loudest));
    scheduleMeter(state);
  });
}

}  // namespace

void listen(ProcessState& state) {
  Process& process = state.platform.process;
  SpeechService& speech = state.platform.speech;
  CaptureService& capture = state.platform.capture;

  if (!state.recognizer || !state.recognizer->supportsOnDeviceRecognition()) {
    fail(process, codes::kUnsupported, messages::kUnsupported);
  }
  Permission speechPermission =
      askIfUndetermined([&] { return speech.authorizationStatus(); },
                        [&](auto done) { speech.requestAuthorization(std::move(done)); });
  if (speechPermission != Permission::authorized) {
    fail(process, codes::kSpeechDenied, messages::kSpeechDenied);
  }
  Permission micPermission =
      askIfUndetermined([&] { return capture.authorizationStatus(); },
                        [&](auto done) { capture.requestAccess(std::move(done)); });
  if (micPermission != Permission::authorized) {
    fail(process, codes::kMicDenied, messages::kMicDenied);
  }

  state.request = state.recognizer->makeRequest();
  state.request->requiresOnDeviceRecognition = true;
  state.request->shouldReportPartialResults = true;
  state.request->addsPunctuation = true;

  std::optional<CaptureDevice> device = capture.defaultDevice();
  // The code below relies on `fail` not returning: `device` is dereferenced without another check.
  if (!device) fail(process, codes::kNoMicrophone, messages::kNoMicrophone);
  state.session = capture.makeSession();
  auto input = capture.makeInput(*device);
  if (auto* description = std::get_if<std::string>(&input)) {
    fail(process, codes::kAudioFailed, std::string(messages::kCannotOpen) + *description);
  }
  auto& opened = std::get<std::shared_ptr<CaptureInput>>(input);
  if (!state.session->canAddInput(*opened)) {
    fail(process, codes::kAudioFailed, std::string(messages::kCannotUse) + device->name + ".");
  }
  state.session->addInput(opened);

  state.audioOutPath = optionValue(state.arguments, "--audio-out");
  if (state.audioOutPath) {
    state.audioRecorder = std::make_unique<AudioRecorder>(*state.audioOutPath, process);
  }
  // The sink keeps a reference to the request and a plain pointer to the recorder, so both are
  // made first and must outlive it. Without `--audio-out` the pointer is null and nothing is
  // recorded.
  state.sink = std::make_unique<AudioSink>(*state.request, state.audioRecorder.get());
  state.output = capture.makeOutput();
  state.output->setDelegate(state.sink.get());
  if (!state.session->canAddOutput(*state.output)) {
    fail(process, codes::kAudioFailed, std::string(messages::kCannotRead) + device->name + ".");
  }
  state.session->addOutput(state.output);

  // A microphone that goes away, or a recording that runs out, ends the
  // run like a stop request: nothing recognised so far is lost.
  state.session->setEndHandler([&state](const std::string& reason) {
    // Handed to the loop, so `stopping` is read and the stop carried out there, as for the other
    // stop sources. Input that ends once a stop is under way is not reported as lost.
    state.platform.loop.post([&state, reason] {
      if (!reason.empty() && !state.stopping) {
        state.platform.process.writeErr("input lost: " + reason + "\n");
      }
      stopListening(state);
    });
  });
  state.session->startRunning();

  state.transcript = Transcript();
  state.stopping = false;
  state.finished = false;
  state.task = state.recognizer->startTask(
      state.request, [&state](const std::optional<RecognitionResult>& result,
                              const std::optional<RecognitionError>& error) {
        handleRecognition(state, result, error);
      });

  emit(process, Event{{"type", std::string("listening")}, {"locale", state.recognizer->locale()}});

  if (hasFlag(state.arguments, "--debug")) {
    process.writeErr("input " + device->name + "\n");
    scheduleMeter(state);
  }
  // Reading blocks, so it gets a thread of its own, which touches the run only by posting. The
  // wait also returns when standard input ends, so closing it stops the run like a "stop" line.
  process.detach([&state] {
    waitForStopRequest(state.platform.process);
    state.platform.loop.post([&state] { stopListening(state); });
  });
  state.platform.loop.postAfter(MainLoop::Duration(state.maxListenSeconds),
                                [&state] { stopListening(state); });

  state.platform.loop.run();
  // Reached only if the loop returns by itself; it keeps the promise that `listen` does not
  // return.
  process.exit(kExitOk);
}

}  // namespace velmora
