#pragma once

#include <string>
#include <vector>

namespace velmora::sphinx {

// Spoken punctuation as the recognizer hears it best: the commands of the
// written text (see spokenCommands), each of more than one word one entry
// of the dictionary ("question_mark", said as both words), "semicolon"
// added, and a small model of the commands mixed into the language model,
// so that "comma" is no longer heard as "common". For US English models
// only.

// The dictionary lines of the commands.
std::string commandDictionary();

// The command words, as the language model knows them.
std::vector<std::string> commandWords();

}  // namespace velmora::sphinx
