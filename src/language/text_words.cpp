#include "language/text_words.h"

#include <algorithm>
#include <cctype>

namespace velmora {
namespace {

bool letter(unsigned char c) { return std::isalpha(c) != 0; }

// A run of text between blanks, as it stands: whether it is a word one
// says, and the word.
bool sayable(std::string_view token, std::string& word) {
  if (token.find('@') != std::string_view::npos || token.find("://") != std::string_view::npos ||
      token.starts_with("www.") || token.find('_') != std::string_view::npos) {
    return false;
  }
  // Marks around it go; inside, only apostrophes and hyphens may stay.
  size_t start = 0, end = token.size();
  while (start < end && !letter(static_cast<unsigned char>(token[start]))) ++start;
  while (end > start && !letter(static_cast<unsigned char>(token[end - 1]))) --end;
  token = token.substr(start, end - start);
  if (token.empty()) return false;
  bool lowerSeen = false;
  for (size_t i = 0; i < token.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    if (c >= 0x80 || std::isdigit(c)) return false;
    if (!letter(c) && c != '\'' && c != '-') return false;
    // camelCase: a capital after a lowercase letter.
    if (std::isupper(c) && lowerSeen) return false;
    if (std::islower(c)) lowerSeen = true;
  }
  word.assign(token);
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return true;
}

}  // namespace

std::vector<std::vector<std::string>> textSentences(std::string_view text) {
  std::vector<std::vector<std::string>> sentences(1);
  auto endSentence = [&] {
    if (!sentences.back().empty()) sentences.emplace_back();
  };
  size_t at = 0;
  int lineFeeds = 0;
  while (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (std::isspace(c)) {
      if (c == '\n' && ++lineFeeds >= 2) endSentence();
      ++at;
      continue;
    }
    lineFeeds = 0;
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    std::string_view token = text.substr(at, end - at);
    std::string word;
    if (sayable(token, word)) {
      sentences.back().push_back(word);
    } else {
      // What cannot be said breaks the sentence: no n-gram spans it.
      endSentence();
    }
    char last = token.back();
    if (last == '.' || last == '?' || last == '!' || last == ';' || last == ':') endSentence();
    at = end;
  }
  if (sentences.back().empty()) sentences.pop_back();
  return sentences;
}

}  // namespace velmora
