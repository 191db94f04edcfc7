#include "format/spoken_marks.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "format/number_words.h"
#include "format/units.h"

namespace velmora {
namespace {

// One way to say a command, and the token it turns into.
struct Command {
  std::array<std::string_view, 2> words;  // the second empty for one word
  std::string_view text;
  Token::Kind kind;
  bool sentenceEnd;
};

using Kind = Token::Kind;

// The size has to equal the number of rows: a spare row would have an empty first word and match
// an empty token. The first matching row wins, so a one-word command that also begins a longer one
// would have to stand after it.
constexpr std::array<Command, 25> kCommands{{
    {{"question", "mark"}, "?", Kind::mark, true},
    {{"exclamation", "mark"}, "!", Kind::mark, true},
    {{"exclamation", "point"}, "!", Kind::mark, true},
    {{"full", "stop"}, ".", Kind::mark, true},
    {{"new", "paragraph"}, "\n\n", Kind::lineBreak, true},
    {{"new", "line"}, "\n", Kind::lineBreak, true},
    {{"open", "quote"}, "\"", Kind::opening, false},
    {{"begin", "quote"}, "\"", Kind::opening, false},
    {{"close", "quote"}, "\"", Kind::mark, false},
    {{"end", "quote"}, "\"", Kind::mark, false},
    {{"unquote", ""}, "\"", Kind::mark, false},
    {{"open", "parenthesis"}, "(", Kind::opening, false},
    {{"open", "paren"}, "(", Kind::opening, false},
    {{"open", "bracket"}, "(", Kind::opening, false},
    {{"close", "parenthesis"}, ")", Kind::mark, false},
    {{"close", "paren"}, ")", Kind::mark, false},
    {{"close", "bracket"}, ")", Kind::mark, false},
    {{"semi", "colon"}, ";", Kind::mark, false},
    {{"semicolon", ""}, ";", Kind::mark, false},
    {{"comma", ""}, ",", Kind::mark, false},
    {{"period", ""}, ".", Kind::mark, true},
    {{"colon", ""}, ":", Kind::mark, false},
    {{"dash", ""}, "\u2014", Kind::joiner, false},
    {{"hyphen", ""}, "-", Kind::joiner, false},
    {{"ellipsis", ""}, "\u2026", Kind::mark, false},
}};

// Words after which a command word is a noun: "a period", "the comma".
constexpr std::array<std::string_view, 28> kDeterminers{
    "a",     "an",    "the",   "this", "that", "these", "those", "each",  "every", "another",
    "any",   "no",    "some",  "his",  "her",  "their", "our",   "my",    "your",  "its",
    "whose", "which", "first", "last", "next", "same",  "whole", "entire"};

// Words after "dash" that make it a verb: "dash off a note".
constexpr std::array<std::string_view, 8> kDashVerbs{"off",  "to",   "out",  "through",
                                                     "over", "away", "into", "across"};

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Asking past the end is allowed and gives false, which lets callers look ahead freely. Literal
// and written tokens do not match either.
bool wordAt(const std::vector<Token>& tokens, size_t i, std::string_view word) {
  return i < tokens.size() && tokens[i].isWord() && tokens[i].text == word;
}

// The command spoken at `i`, and whether the words around make it one.
const Command* commandAt(const std::vector<Token>& tokens, size_t i) {
  for (const auto& command : kCommands) {
    bool two = !command.words[1].empty();
    if (!wordAt(tokens, i, command.words[0]) || (two && !wordAt(tokens, i + 1, command.words[1]))) {
      continue;
    }
    // The index behind the whole command: for "new line" at 3 it is 5, for "comma" at 3 it is 4.
    size_t after = i + (two ? 2 : 1);
    // The words around rule out the command altogether, so the search ends here instead of trying
    // further rows.
    if (i > 0 && tokens[i - 1].isWord() && oneOf(kDeterminers, tokens[i - 1].text)) return nullptr;
    if (wordAt(tokens, after, "of")) return nullptr;
    if (command.words[0] == "dash" && after < tokens.size() && tokens[after].isWord() &&
        oneOf(kDashVerbs, tokens[after].text)) {
      return nullptr;
    }
    return &command;
  }
  return nullptr;
}

// A word that a rule would write as something else: the first word of a
// command, a number word, or a word of numbers and addresses.
bool readAsSomethingElse(const std::string& word) {
  // The first word is enough: in "literal new line" only "new" is marked, and "line" alone starts
  // no command, so both stay words.
  for (const auto& command : kCommands) {
    if (command.words[0] == word) return true;
  }
  constexpr std::array<std::string_view, 8> kOthers{"point", "oh",  "double", "triple",
                                                    "minus", "dot", "at",     "percent"};
  return oneOf(kOthers, word) || readNumber(std::span(&word, 1)) || monthNamed(word);
}

}  // namespace

void writeSpokenMarks(std::vector<Token>& tokens) {
  std::vector<Token> out;
  out.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (wordAt(tokens, i, kLiteralWord) && i + 1 < tokens.size() && tokens[i + 1].isWord() &&
        readAsSomethingElse(tokens[i + 1].text)) {
      Token word = tokens[i + 1];
      // The copy keeps its kind, so it is still spaced and capitalized as a word, while isWord()
      // turns false and hides it from the rules.
      word.literal = true;
      out.push_back(word);
      ++i;
      continue;
    }
    if (const Command* command = commandAt(tokens, i)) {
      Token mark{std::string(command->text), command->kind, command->sentenceEnd, true};
      out.push_back(mark);
      // Skips the second word too; otherwise "question mark" would leave "mark" behind the "?".
      if (!command->words[1].empty()) ++i;
      continue;
    }
    out.push_back(tokens[i]);
  }
  tokens = std::move(out);
}

std::vector<std::vector<std::string_view>> spokenCommands() {
  std::vector<std::vector<std::string_view>> out;
  out.reserve(kCommands.size());
  for (const auto& command : kCommands) {
    out.push_back({command.words[0]});
    if (!command.words[1].empty()) out.back().push_back(command.words[1]);
  }
  return out;
}

}  // namespace velmora
