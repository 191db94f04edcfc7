#include "events/errors.h"

#include "events/event.h"
#include "platform/process.h"

namespace velmora {

void failWith(Process& process, std::string_view code, std::string_view message, int status) {
  emit(process, Event{{"type", std::string("error")},
                      {"code", std::string(code)},
                      {"message", std::string(message)}});
  process.exit(status);
}

void fail(Process& process, std::string_view code, std::string_view message) {
  failWith(process, code, message, kExitSetupError);
}

}  // namespace velmora
