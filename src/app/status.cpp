#include "app/status.h"

#include "app/state.h"
#include "events/event.h"

namespace velmora {

std::string_view permissionWord(Permission permission) {
  switch (permission) {
    case Permission::denied: return "denied";
    case Permission::restricted: return "restricted";
    case Permission::authorized: return "authorized";
    case Permission::notDetermined: break;
  }
  return "notDetermined";
}

void status(ProcessState& state) {
  bool onDevice = false;
  std::string locale;
  if (state.recognizer) {
    onDevice = state.recognizer->supportsOnDeviceRecognition();
    locale = state.recognizer->locale();
  }
  std::string speech(permissionWord(state.platform.speech.authorizationStatus()));
  std::string mic(permissionWord(state.platform.capture.authorizationStatus()));
  emit(state.platform.process, Event{{"type", std::string("status")},
                                     {"supported", state.recognizer != nullptr},
                                     {"onDevice", onDevice},
                                     {"locale", locale},
                                     {"speech", speech},
                                     {"mic", mic}});
  state.platform.process.exit(0);
}

}  // namespace velmora
