#pragma once

#include <string>
#include <vector>

#include "app/state.h"

namespace velmora {

// Runs the command that `arguments` names (position 0 is the program's
// name). Never returns: every command ends the process itself.
[[noreturn]] void run(ProcessState& state, std::vector<std::string> arguments);

// The executable's entry: builds the real platform and runs.
int velmoraMain(int argc, char** argv);

}  // namespace velmora
