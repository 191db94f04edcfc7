#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Phones for a word that no dictionary has, by flite's letter-to-sound
// rules for US English (trained on the CMU dictionary), in the ARPAbet
// phones of the en-US model. Empty for a word without letters.
std::vector<std::string> guessPhones(std::string_view word);

// The letters of `word`, lower case, and nothing else: what the rules and
// the dictionary look up ("Q-Control" → "qcontrol").
std::string lowerLetters(std::string_view word);

// Phones for any word: the CMU dictionary's first pronunciation as flite
// has it, else guessPhones(). Empty for a word without letters. Any
// thread.
std::vector<std::string> phonesOf(std::string_view word);

}  // namespace velmora
