#pragma once

#include <string>
#include <vector>

namespace velmora {

// One piece of a written utterance.
struct Token {
  enum class Kind {
    word,       // a word as spoken; rules may rewrite it
    written,    // already written out (a number, an address): left as it is
    mark,       // , . ? ! : ; and a closing quote or parenthesis: no space before
    opening,    // an opening quote or parenthesis: no space after
    joiner,     // a dash or hyphen: no space on either side
    lineBreak,  // one or two line feeds
  };
  std::string text;
  Kind kind = Kind::word;
  bool sentenceEnd = false;  // the next word starts a sentence
  bool spoken = false;       // a mark the user said, not one added
  bool literal = false;      // a word said after the literal word: no rule rewrites it
  bool engine = false;       // a mark that the recognizer wrote itself

  // A word that rules may read and rewrite.
  bool isWord() const { return kind == Kind::word && !literal; }
};

// The tokens written out with the spacing of written English.
std::string joinTokens(const std::vector<Token>& tokens);

}  // namespace velmora
