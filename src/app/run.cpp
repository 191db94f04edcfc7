#include "app/run.h"

#include "app/accumulate.h"
#include "app/arguments.h"
#include "app/status.h"
#include "events/errors.h"
#include "listen/listen_session.h"

namespace velmora {

int run(const Services& services, const std::vector<std::string>& arguments) {
  // The replay command is chosen by entry 1 alone, before any option is
  // read or any recognizer made.
  if (arguments.size() >= 2 && arguments[1] == "accumulate") return accumulate(services.process);

  std::optional<std::string> localeId = optionValue(arguments, "--locale");
  // Made before the command is examined; absence is reported by the
  // command that needs it.
  std::shared_ptr<SpeechRecognizer> recognizer = services.speech.makeRecognizer(localeId);
  std::string command = arguments.size() >= 2 ? arguments[1] : "status";

  if (command == "status") return status(services, recognizer.get());
  if (command == "listen") {
    ListenOptions options{.audioOut = optionValue(arguments, "--audio-out"),
                          .debug = hasFlag(arguments, "--debug")};
    // Never destroyed: capture and recognition threads may still reach it
    // while the process ends.
    auto* session = new ListenSession(services.process, services.loop, services.speech,
                                      services.capture, std::move(recognizer), options);
    return session->run();
  }
  emitError(services.process, codes::kUsage, std::string(messages::kUnknownCommand) + command);
  return kExitSetupError;
}

}  // namespace velmora
