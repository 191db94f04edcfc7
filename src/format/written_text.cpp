#include "format/written_text.h"

#include <sstream>
#include <utility>
#include <vector>

#include "format/addresses.h"
#include "format/numbers.h"
#include "format/questions.h"
#include "format/spelled_letters.h"
#include "format/spoken_marks.h"
#include "format/token.h"

namespace velmora {
namespace {

void capitalize(std::string& word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
}

// "i", "i'm", "i've": the pronoun.
bool pronounI(const std::string& word) { return word == "i" || word.starts_with("i'"); }

std::string lowercase(std::string word) {
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return word;
}

// The marks of a recognizer that writes its own punctuation, taken off the
// end of a word: ",", "?", a closing quote; a full stop too, unless the
// word has dots of its own ("p.m.", "U.S."), which keep theirs.
std::vector<Token> trailingMarks(std::string& word) {
  std::vector<Token> marks;
  while (!word.empty()) {
    const char c = word.back();
    const bool dot = c == '.' && word.find('.') == word.size() - 1;
    if (c != ',' && c != ';' && c != ':' && c != '?' && c != '!' && c != '"' && c != ')' && !dot) {
      break;
    }
    Token mark{std::string(1, c), Token::Kind::mark, c == '.' || c == '?' || c == '!'};
    mark.engine = true;
    marks.insert(marks.begin(), std::move(mark));
    word.pop_back();
  }
  return marks;
}

// Whether a word is one of the spoken commands' (see writeSpokenMarks).
bool commandWord(const std::string& word) {
  static const std::vector<std::vector<std::string_view>> commands = spokenCommands();
  if (word == kLiteralWord) return true;
  for (const auto& command : commands) {
    for (std::string_view w : command) {
      if (w == word) return true;
    }
  }
  return false;
}

// A mark is said once: where the user said one, the recognizer's own mark
// beside it goes ("Send it, comma, to Bob." is "Send it, to Bob.").
void dropMarksSaidAsWell(std::vector<Token>& tokens) {
  auto said = [&tokens](size_t i) {
    return i < tokens.size() && tokens[i].spoken &&
           (tokens[i].kind == Token::Kind::mark || tokens[i].kind == Token::Kind::lineBreak ||
            tokens[i].kind == Token::Kind::joiner || tokens[i].kind == Token::Kind::opening);
  };
  // The recognizer's marks on either side of a mark said, all of them
  // ("quote." before a closing quote said).
  std::vector<bool> drop(tokens.size(), false);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!said(i)) continue;
    for (size_t j = i; j-- > 0 && tokens[j].engine;) drop[j] = true;
    for (size_t j = i + 1; j < tokens.size() && tokens[j].engine; ++j) drop[j] = true;
  }
  std::vector<Token> kept;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!drop[i]) kept.push_back(std::move(tokens[i]));
  }
  tokens = std::move(kept);
}

}  // namespace

WrittenText::Written WrittenText::write(std::string_view words, const Before& before,
                                        bool finished) const {
  std::vector<std::string> said;
  std::vector<Token> tokens;
  std::istringstream in{std::string(words)};
  for (std::string word; in >> word;) {
    // A recognizer that writes (capitals, its own marks) is read as one
    // that gives words: its marks apart, a command word as said.
    while (word.size() > 1 && (word.front() == '"' || word.front() == '(')) {
      Token opening{std::string(1, word.front()), Token::Kind::opening};
      opening.engine = true;
      tokens.push_back(std::move(opening));
      word.erase(0, 1);
    }
    std::vector<Token> marks = trailingMarks(word);
    if (const std::string lower = lowercase(word); lower != word && commandWord(lower)) {
      word = lower;
    }
    if (word.empty()) {
      tokens.insert(tokens.end(), marks.begin(), marks.end());
      continue;
    }
    // A listed word is written as the user wrote it, and nothing else.
    if (listed_) {
      if (auto found = listed_->find(lowercase(word)); found != listed_->end()) {
        said.push_back(lowercase(word));
        tokens.push_back(Token{found->second, Token::Kind::written});
        tokens.insert(tokens.end(), marks.begin(), marks.end());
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
    said.back() = lowercase(said.back());
    tokens.insert(tokens.end(), marks.begin(), marks.end());
  }

  writeSpokenMarks(tokens);
  dropMarksSaidAsWell(tokens);
  writeAddresses(tokens);
  writeSpelledLetters(tokens);
  writeNumbers(tokens);
  // "six p m period": the abbreviation's own dot ends the sentence, as
  // written English has it ("6 p.m.", never "6 p.m.."); the mark said
  // still ends the sentence.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if ((tokens[i].spoken || tokens[i].engine) && tokens[i].kind == Token::Kind::mark &&
        tokens[i].text == "." && tokens[i - 1].text.ends_with('.') &&
        (tokens[i - 1].kind == Token::Kind::word || tokens[i - 1].kind == Token::Kind::written)) {
      tokens[i].text.clear();
    }
  }
  // A closing quote closes the one that is open; with none open, the
  // recognizer heard one where none was said.
  bool quoteOpen = before.quoteOpen;
  std::erase_if(tokens, [&quoteOpen](const Token& token) {
    if (token.text != "\"") return false;
    if (token.kind == Token::Kind::opening) return quoteOpen = true, false;
    return !std::exchange(quoteOpen, false);
  });
  bool endsSaid = false;
  bool sentenceStart = before.sentenceEnded;
  for (auto& token : tokens) {
    // A full stop or a line break said means the user ends sentences by
    // voice; a comma, a colon or a quote said does not.
    endsSaid =
        endsSaid || (token.spoken && ((token.kind == Token::Kind::mark && token.sentenceEnd) ||
                                      token.kind == Token::Kind::lineBreak));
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
  // After a word, a number or a closing mark: not after an opening quote,
  // nor after a comma or colon said last, which leave it open.
  const auto closing = [](const Token& t) { return t.text == "\"" || t.text == ")"; };
  const bool closed = !tokens.empty() && (tokens.back().kind == Token::Kind::word ||
                                          tokens.back().kind == Token::Kind::written ||
                                          (tokens.back().kind == Token::Kind::mark &&
                                           !(tokens.back().spoken && !closing(tokens.back()))));
  if (finished && !endsSaid && closed) {
    const bool question = asksAQuestion(said);
    // "7:30 p.m." already ends with a full stop, "Wie geht es dir?" with
    // the recognizer's own mark, 'He said "hello."' inside its quote.
    size_t last = tokens.size() - 1;
    while (last > 0 && tokens[last].kind == Token::Kind::mark && closing(tokens[last])) --last;
    const std::string& end = tokens[last].text;
    const bool ended =
        end.ends_with('.') || end.ends_with('?') || end.ends_with('!') || end.ends_with("\u2026");
    if (!ended || (question && tokens[last].kind != Token::Kind::mark)) {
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
  out.after.quoteOpen = quoteOpen;
  out.after.glued = last.kind == Token::Kind::opening || last.kind == Token::Kind::joiner ||
                    last.kind == Token::Kind::lineBreak;
  return out;
}

}  // namespace velmora
