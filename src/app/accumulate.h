#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Process;

// What `accumulate` takes from one input line.
struct ReplayLine {
  std::string text;  // "text" when it is a string, else empty
  bool end = false;  // "end" when it is a boolean, else false
};

// The line's members, or nothing when the line is not one JSON object
// (broken JSON, invalid UTF-8, another kind of value).
std::optional<ReplayLine> parseReplayLine(std::string_view line);

// The longest input line that `accumulate` reads: a longer one is skipped
// with one standard-error line, like a line that is not a JSON object, so
// that no line costs more than a few times this in memory. Recognizer
// texts are a few kilobytes.
inline constexpr size_t kLongestReplayLine = size_t{16} << 20;

// Replays recognizer texts from standard input through one transcript,
// writing the whole text after each accepted line; answers 0 at the end,
// or kExitOutputClosed as soon as nobody reads the output.
int accumulate(Process& process);

}  // namespace velmora
