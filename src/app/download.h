#pragma once

#include <string>
#include <vector>

#include "system/process.h"

namespace velmora {

// `download [MODEL]`: fetches a neural speech model (the default when none
// is named) from the model hub into the hub's cache, showing progress on
// standard error: redrawn in place on a terminal, a line per tenth of each
// file otherwise. Answers 0 once every file is checked and in place, 2 for
// a bad name, 4 when the model could not be fetched (one line says why).
// Writes nothing to standard output.
int download(Process& process, const std::vector<std::string>& arguments);

}  // namespace velmora
