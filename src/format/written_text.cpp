#include "format/written_text.h"

#include <sstream>
#include <vector>

#include "format/addresses.h"
#include "format/numbers.h"
#include "format/questions.h"
#include "format/spoken_marks.h"
#include "format/token.h"

namespace velmora {
namespace {

void capitalize(std::string& word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
}

// "i", "i'm", "i've": the pronoun.
bool pronounI(const std::string& word) { return word == "i" || word.starts_with("i'"); }

}  // namespace

WrittenText::Written WrittenText::write(std::string_view words, const Before& before,
                                        bool finished) const {
  std::vector<std::string> said;
  std::vector<Token> tokens;
  std::istringstream in{std::string(words)};
  for (std::string word; in >> word;) {
    // A listed word is written as the user wrote it, and nothing else.
    if (listed_) {
      if (auto found = listed_->find(word); found != listed_->end()) {
        said.push_back(word);
        tokens.push_back(Token{found->second, Token::Kind::written});
        continue;
      }
    }
    // Commands said as one ("question_mark") are read word by word.
    size_t start = 0;
    for (size_t end; (end = word.find('_', start)) != std::string::npos; start = end + 1) {
      if (end > start) {
        said.push_back(word.substr(start, end - start));
        tokens.push_back(Token{said.back()});
      }
    }
    said.push_back(word.substr(start));
    tokens.push_back(Token{said.back()});
  }

  writeSpokenMarks(tokens);
  writeAddresses(tokens);
  writeNumbers(tokens);
  // "six p m period": the abbreviation's own dot ends the sentence, as
  // written English has it ("6 p.m.", never "6 p.m.."); the mark said
  // still ends the sentence.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i].spoken && tokens[i].kind == Token::Kind::mark && tokens[i].text == "." &&
        tokens[i - 1].text.ends_with('.') &&
        (tokens[i - 1].kind == Token::Kind::word || tokens[i - 1].kind == Token::Kind::written)) {
      tokens[i].text.clear();
    }
  }
  bool spokenMarks = false;
  bool sentenceStart = before.sentenceEnded;
  for (auto& token : tokens) {
    // Quotes, parentheses, dashes and hyphens leave the sentence open;
    // a comma or a full stop said means the user punctuates it.
    spokenMarks =
        spokenMarks || (token.spoken &&
                        (token.kind == Token::Kind::mark || token.kind == Token::Kind::lineBreak) &&
                        token.text != "\"" && token.text != ")");
    if (token.kind == Token::Kind::word) {
      if (names_ && !token.literal) {
        if (auto name = names_->written(token.text)) token.text = *name;
      }
      if (pronounI(token.text) || sentenceStart) capitalize(token.text);
    }
    if (token.kind == Token::Kind::word || token.kind == Token::Kind::written) {
      sentenceStart = false;
    } else if (token.sentenceEnd) {
      sentenceStart = true;
    }
  }
  // A finished utterance that the user did not punctuate ends a sentence.
  // After a word, a number or a closing mark: not after an opening quote.
  const bool closed = !tokens.empty() && (tokens.back().kind == Token::Kind::word ||
                                          tokens.back().kind == Token::Kind::written ||
                                          tokens.back().kind == Token::Kind::mark);
  if (finished && !spokenMarks && closed) {
    const bool question = asksAQuestion(said);
    // "7:30 p.m." already ends with a full stop.
    if (question || !tokens.back().text.ends_with('.')) {
      tokens.push_back(Token{question ? "?" : ".", Token::Kind::mark, true});
    }
    sentenceStart = true;
  }

  Written out;
  out.after = before;
  if (tokens.empty()) return out;
  const Token::Kind first = tokens.front().kind;
  const bool space = !before.nothing && !before.glued && first != Token::Kind::mark &&
                     first != Token::Kind::joiner && first != Token::Kind::lineBreak;
  out.text = (space ? " " : "") + joinTokens(tokens);
  const Token& last = tokens.back();
  out.after.nothing = false;
  out.after.sentenceEnded = sentenceStart;
  out.after.glued = last.kind == Token::Kind::opening || last.kind == Token::Kind::joiner ||
                    last.kind == Token::Kind::lineBreak;
  return out;
}

}  // namespace velmora
