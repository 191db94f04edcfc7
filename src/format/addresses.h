#pragma once

#include <vector>

#include "format/token.h"

namespace velmora {

// Writes e-mail and web addresses said word by word: "john at example dot
// com" (john@example.com), "john dot smith at example dot co dot uk",
// "www dot example dot com" (also "w w w dot ..."), "example dot org slash
// help". A domain ends in a known top-level domain. A single word before
// "at" names a mailbox only where an address is likely to start: at the
// start, after a mark, or after words such as "to" and "is"; "she works at
// google dot com" keeps its verb.
void writeAddresses(std::vector<Token>& tokens);

}  // namespace velmora
