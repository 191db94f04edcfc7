/*
 * Builds an event with its members in the order type, code, message, and ignores whether the
 * reader is gone.
 */
#include "events/errors.h"

#include "events/event.h"
#include "system/process.h"

namespace velmora {

void emitError(Process& process, std::string_view code, std::string_view message) {
  emit(process, Event{{"type", std::string("error")},
                      {"code", std::string(code)},
                      {"message", std::string(message)}});
}

}  // namespace velmora
