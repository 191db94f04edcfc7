#pragma once

#include <string_view>
#include <vector>

#include "format/token.h"

namespace velmora {

// The word that has the next word written as said, never as a command or
// a number: "literal comma" is the word "comma". Before any other word it
// is a word itself ("a literal translation").
inline constexpr const char* kLiteralWord = "literal";

// Turns spoken punctuation and layout into marks: "comma", "period" or
// "full stop", "question mark", "exclamation mark" or "point", "colon",
// "semicolon", "new line", "new paragraph", "open quote" / "close quote"
// (or "end quote", "unquote"), "open parenthesis" / "close parenthesis",
// "dash" (an em dash) and "hyphen". A command said as a plain word stays a
// word: after a determiner ("a period of time", "the comma splice", "a new
// line of products"), before "of" ("period of grace"), "dash" as a verb.
// Then applies the literal word (kLiteralWord).
void writeSpokenMarks(std::vector<Token>& tokens);

// The words of every spoken command that writeSpokenMarks() turns into a
// mark ({"question", "mark"}, {"comma"}), for a recognizer to listen for.
std::vector<std::vector<std::string_view>> spokenCommands();

}  // namespace velmora
