#pragma once

#include <string_view>

#include "app/run.h"
#include "system/permission.h"

namespace velmora {

// The word a host sees for a permission state.
std::string_view permissionWord(Permission permission);

// Writes the status line for `recognizer` (null when there is none) and
// answers 0. Opens nothing and asks nothing.
int status(const Services& services, SpeechRecognizer* recognizer);

}  // namespace velmora
