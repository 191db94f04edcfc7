#pragma once

#include <string>
#include <vector>

namespace velmora {

// Spoken punctuation as the recognizer hears it best: each command of more
// than one word is one entry of the dictionary ("question_mark", said as
// both words), "semicolon" is added, and a small model of the commands is
// mixed into the language model, so that "comma" is no longer heard as
// "common". For US English models only.

// The dictionary lines of the commands.
std::string commandDictionary();

// The command words, as the language model knows them.
std::vector<std::string> commandWords();

}  // namespace velmora
