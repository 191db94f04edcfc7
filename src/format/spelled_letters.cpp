#include "format/spelled_letters.h"

namespace velmora {
namespace {

bool letter(const Token& token) {
  return token.isWord() && token.text.size() == 1 && token.text[0] >= 'a' && token.text[0] <= 'z';
}

}  // namespace

void writeSpelledLetters(std::vector<Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!letter(tokens[i]) || tokens[i].text == "a" || tokens[i].text == "i") continue;
    size_t end = i + 1;
    while (end < tokens.size() && letter(tokens[end])) ++end;
    if (end - i < 2) continue;
    std::string word;
    for (size_t j = i; j < end; ++j) word += tokens[j].text;
    // Abbreviations said as letters: the times' rules read "p m".
    if (word == "pm" || word == "eg") continue;
    word.clear();
    for (size_t j = i; j < end; ++j) word.push_back(static_cast<char>(tokens[j].text[0] - 32));
    tokens.erase(tokens.begin() + static_cast<long>(i) + 1,
                 tokens.begin() + static_cast<long>(end));
    tokens[i] = Token{word, Token::Kind::written};
  }
}

}  // namespace velmora
