/*
 * Gathers what the recognizer and the two permission queries answer into one event and emits it in
 * a single call. Both permission states pass through permissionWord, so they share one vocabulary.
 */
#include "app/status.h"

#include "events/errors.h"
#include "events/event.h"

namespace velmora {

std::string_view permissionWord(Permission permission) {
  switch (permission) {
    case Permission::denied: return "denied";
    case Permission::restricted: return "restricted";
    case Permission::authorized: return "authorized";
    // Leaves the switch for the final return, which also covers a value outside the enumerators.
    case Permission::notDetermined: break;
  }
  return "notDetermined";
}

int status(const Services& services, SpeechRecognizer* recognizer) {
  // These defaults stand when the recognizer is null, so the event still carries every key.
  bool onDevice = false;
  std::string locale;
  if (recognizer) {
    onDevice = recognizer->supportsOnDeviceRecognition();
    locale = recognizer->locale();
  }
  std::string speech(permissionWord(services.speech.authorizationStatus()));
  std::string mic(permissionWord(services.capture.authorizationStatus()));
  emit(services.process, Event{{"type", std::string("status")},
                               {"supported", recognizer != nullptr},
                               {"onDevice", onDevice},
                               {"locale", locale},
                               {"speech", speech},
                               {"mic", mic}});
  return kExitOk;
}

}  // namespace velmora
