#include "app/run.h"

#include <sys/stat.h>

#include "app/accumulate.h"
#include "app/arguments.h"
#include "app/download.h"
#include "app/status.h"
#include "events/errors.h"
#include "listen/listen_session.h"

namespace velmora {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int run(const Services& services, const std::vector<std::string>& arguments) {
  // The replay command is chosen by entry 1 alone, before any option is
  // read or any recognizer made.
  if (arguments.size() >= 2 && arguments[1] == "accumulate") return accumulate(services.process);
  if (arguments.size() >= 2 && arguments[1] == "download")
    return download(services.process, arguments);

  if (std::optional<std::string> engine = optionValue(arguments, "--engine")) {
    if (!services.speech.chooseEngine(*engine)) {
      std::string known;
      for (const auto& name : services.speech.engineNames()) {
        known += (known.empty() ? " (engines: " : ", ") + name;
      }
      emitError(
          services.process, codes::kUsage,
          std::string(messages::kUnknownEngine) + *engine + (known.empty() ? "" : known + ")"));
      return kExitSetupError;
    }
  }
  std::optional<std::string> localeId = optionValue(arguments, "--locale");
  // Made before the command is examined; absence is reported by the
  // command that needs it.
  std::shared_ptr<SpeechRecognizer> recognizer = services.speech.makeRecognizer(localeId);
  std::string command = arguments.size() >= 2 ? arguments[1] : "status";

  if (command == "status") return status(services, recognizer.get());
  if (command == "listen") {
    if (std::string hint = services.speech.hint(); !hint.empty()) {
      services.process.writeErr("listen: " + hint + "\n");
    }
    ListenOptions options{.audioOut = optionValue(arguments, "--audio-out"),
                          .debug = hasFlag(arguments, "--debug"),
                          .format = !hasFlag(arguments, "--no-format"),
                          .personal = !hasFlag(arguments, "--no-personal"),
                          .learn = hasFlag(arguments, "--learn")};
    // Leaving the user's words and texts out is a run apart from them:
    // it adds nothing to them either.
    if (!options.personal && options.learn) {
      services.process.writeErr("learn: not with --no-personal; this run's text is not kept\n");
      options.learn = false;
    }
    // Recording over the recording being read would destroy it.
    std::optional<std::string> audioIn = optionValue(arguments, "--audio-in");
    if (options.audioOut && audioIn && sameFile(*options.audioOut, *audioIn)) {
      services.process.writeErr("audio-out: " + *options.audioOut +
                                " is the recording being listened to; not recording\n");
      options.audioOut.reset();
    }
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
