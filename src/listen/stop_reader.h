#pragma once

#include <string_view>

namespace velmora {

class Process;

// True for a line that asks to stop: "stop" exactly, with blanks or tabs
// (any space separator) around it and a carriage return at the end allowed.
bool isStopLine(std::string_view line);

// Blocks on standard input until a stop line, its end, or a read error.
void waitForStopRequest(Process& process);

}  // namespace velmora
