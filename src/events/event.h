#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class Process;

// One event line: string keys with string or boolean values. Members are
// written in the order given, so "type" can stay first for readers.
using EventValue = std::variant<std::string, bool>;
using Event = std::vector<std::pair<std::string, EventValue>>;

// The compact JSON text of `event` without the line feed, or nothing when a
// string in it is not valid UTF-8.
std::optional<std::string> serializeEvent(const Event& event);

// Writes `event` as one line, waiting for the reader; an event that
// cannot be serialised writes nothing at all. False when the reader is
// gone.
bool emit(Process& process, const Event& event);

}  // namespace velmora
