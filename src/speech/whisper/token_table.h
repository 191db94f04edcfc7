#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::whisper {

// The entries of a JSON object whose every value is an integer, such as a
// vocab.json ({"token": 123, ...}), in file order, keys unescaped to UTF-8;
// nothing when the text is not exactly such an object. A scanner of its
// own: a general JSON parser building a tree of the 50,000 entries took a
// fifth of a warm start.
std::optional<std::vector<std::pair<std::string, long>>> readTokenTable(std::string_view json);

}  // namespace velmora::whisper
