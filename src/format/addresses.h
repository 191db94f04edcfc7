#pragma once

#include <vector>

#include "format/token.h"

namespace velmora {

// Writes e-mail and web addresses said word by word: "john at example dot
// com" (john@example.com), "john dot smith at example dot co dot uk",
// "www dot example dot com", "example dot org slash help". A domain ends in
// a known top-level domain; the word before "at" is a name unless it is a
// common word of prose ("look at example dot com" is no address).
void writeAddresses(std::vector<Token>& tokens);

}  // namespace velmora
