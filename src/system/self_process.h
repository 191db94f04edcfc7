#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// This executable started again by itself, out of harm's way: `program`
// with `arguments` (argv[1] on), stdin and stderr on /dev/null, stdout on
// a pipe, in a process group of its own (Ctrl-C in the terminal is a stop
// request for the process that started it, not for this one) and with
// default signals. The pid and the pipe's reading end; nothing when it
// could not be started.
std::optional<std::pair<pid_t, int>> spawnSelf(const std::string& program,
                                               const std::vector<std::string>& arguments);

// Reads a child's output to its end and waits for it: the last line it
// wrote and its wait status; nothing when it could not be waited for.
std::optional<std::pair<std::string, int>> collectChild(pid_t pid, int output);

}  // namespace velmora
