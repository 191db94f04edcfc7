/*
 * Both lookups are plain linear searches that keep no state, so each call rescans the whole list.
 */
#include "app/arguments.h"

#include <algorithm>

namespace velmora {

std::optional<std::string> optionValue(const std::vector<std::string>& arguments,
                                       std::string_view name) {
  auto it = std::find(arguments.begin(), arguments.end(), name);
  // The end test comes first because `it + 1` is undefined on end().
  if (it == arguments.end() || it + 1 == arguments.end()) return std::nullopt;
  return *(it + 1);
}

bool hasFlag(const std::vector<std::string>& arguments, std::string_view name) {
  return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

}  // namespace velmora
