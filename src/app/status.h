#pragma once

#include <string_view>

#include "platform/permission.h"

namespace velmora {

struct ProcessState;

// The word a host sees for a permission state.
std::string_view permissionWord(Permission permission);

// Writes the status line and exits with 0. Opens nothing and asks nothing.
[[noreturn]] void status(ProcessState& state);

}  // namespace velmora
