#include "app/entry.h"

#include <memory>

#include "app/accumulate.h"
#include "app/arguments.h"
#include "app/status.h"
#include "events/errors.h"
#include "listen/setup.h"
#include "platform/asio_main_loop.h"
#include "platform/file_capture.h"
#include "platform/model_locator.h"
#include "platform/pocketsphinx_speech.h"
#include "platform/posix_process.h"
#include "platform/pulse_capture.h"

namespace velmora {

void run(ProcessState& state, std::vector<std::string> arguments) {
  state.arguments = std::move(arguments);
  // The replay command is chosen by entry 1 alone, before any option is
  // read or any recognizer made.
  if (state.arguments.size() >= 2 && state.arguments[1] == "accumulate") {
    accumulate(state.platform.process);
  }
  state.localeId = optionValue(state.arguments, "--locale");
  // Made before the command is examined; absence is reported by the
  // command that needs it.
  state.recognizer = state.platform.speech.makeRecognizer(state.localeId);
  state.command = state.arguments.size() >= 2 ? state.arguments[1] : "status";

  if (state.command == "status") status(state);
  if (state.command == "listen") listen(state);
  fail(state.platform.process, codes::kUsage,
       std::string(messages::kUnknownCommand) + state.command);
}

int velmoraMain(int argc, char** argv) {
  // Nothing here is ever destroyed: the process ends through _exit while
  // capture and recognition threads may still run.
  auto* process = new PosixProcess();
  std::vector<std::string> arguments(argv, argv + argc);
  auto* loop = new AsioMainLoop();
  auto* speech = new PocketSphinxSpeech(*loop, ModelLocator::fromEnvironment());
  // --audio-in: a recording stands in for the microphone.
  CaptureService* capture = nullptr;
  if (auto path = optionValue(arguments, "--audio-in")) {
    capture = new FileCapture(*path);
  } else {
    capture = new PulseCapture();
  }
  auto* state = new ProcessState(Platform{*process, *loop, *speech, *capture});
  run(*state, std::move(arguments));
}

}  // namespace velmora
