#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The value of option `name`: the entry after its first occurrence, scanning
// from position 0. Absent when the option is missing or its first
// occurrence is the last entry. Exact, case-sensitive matches only; no
// "--name=value" form.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments,
                                       std::string_view name);

// True when any entry equals `name`, even one that is another option's value.
bool hasFlag(const std::vector<std::string>& arguments, std::string_view name);

}  // namespace velmora
