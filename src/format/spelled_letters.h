#pragma once

#include <vector>

#include "format/token.h"

namespace velmora {

// Writes letters spelled one by one as the one capitalised word they
// spell: "the f b i" (the FBI), "r s v p" (RSVP). A run starts with a
// letter that is no word of its own: "a" and "i" only join a run that
// has begun ("u s a", but "a p d f" is "a PDF"). "p m" and "e g" are left
// to the rules that write them.
void writeSpelledLetters(std::vector<Token>& tokens);

}  // namespace velmora
