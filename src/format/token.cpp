/*
 * Builds the text in one pass, choosing the space before a token from its kind and its
 * predecessor's.
 */
#include "format/token.h"

namespace velmora {

std::string joinTokens(const std::vector<Token>& tokens) {
  std::string out;
  const Token* before = nullptr;
  for (const auto& token : tokens) {
    bool space = before != nullptr;
    if (token.kind == Token::Kind::mark || token.kind == Token::Kind::joiner ||
        token.kind == Token::Kind::lineBreak) {
      space = false;
    }
    // A closing quote is a mark and not listed here, so the word after it does get its space.
    if (before && (before->kind == Token::Kind::opening || before->kind == Token::Kind::joiner ||
                   before->kind == Token::Kind::lineBreak)) {
      space = false;
    }
    if (space) out.push_back(' ');
    out += token.text;
    before = &token;
  }
  return out;
}

}  // namespace velmora
