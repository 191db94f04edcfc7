#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The sentences of a plain text as the recognizer would say them: words
// of letters (and inner apostrophes and hyphens), lowercased. A sentence
// ends at ".", "?", "!", ";", ":" or a blank line. Left out, since no one
// says them as written: identifiers in camelCase or with underscores, words
// with digits, addresses (with "@" or "://" or "www."), and words in
// capitals only that are longer than one letter and not plain words ("NASA"
// stays, as "nasa").
std::vector<std::vector<std::string>> textSentences(std::string_view text);

}  // namespace velmora
