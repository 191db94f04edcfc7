/*
 * Looks at no more than the first four words of an utterance and compares them exactly, in lower
 * case, with small fixed lists. A question word in front decides which patterns are tried; without
 * one, an asking verb must have its subject right behind it.
 */
#include "format/questions.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 9> kQuestionWords{"what", "who",   "whom", "whose", "which",
                                                         "when", "where", "why",  "how"};
constexpr std::array<std::string_view, 6> kHowMuch{"much", "many", "long", "far", "often", "old"};
constexpr std::array<std::string_view, 36> kAsking{
    "is",     "are",     "was",    "were",   "am",       "do",     "does",     "did",
    "can",    "could",   "will",   "would",  "shall",    "should", "may",      "might",
    "must",   "has",     "have",   "had",    "isn't",    "aren't", "wasn't",   "weren't",
    "don't",  "doesn't", "didn't", "can't",  "couldn't", "won't",  "wouldn't", "shouldn't",
    "hasn't", "haven't", "hadn't", "mustn't"};
constexpr std::array<std::string_view, 10> kSubjects{"i",  "you",  "he",    "she",  "it",
                                                     "we", "they", "there", "this", "that"};

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

bool asksAQuestion(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  std::string_view first = words[0];
  // A missing second word becomes an empty view, which is in none of the lists, so "what" or "is"
  // said alone ends as false.
  std::string_view second = words.size() > 1 ? std::string_view(words[1]) : std::string_view();
  // "don't" is cut to "don", no question word, and goes on to be tested whole as an asking verb.
  if (auto apostrophe = first.find('\''); apostrophe != std::string_view::npos) {
    // "what's", "who's", "where'd", "how're".
    if (oneOf(kQuestionWords, first.substr(0, apostrophe))) return true;
  }
  if (oneOf(kQuestionWords, first)) {
    if (oneOf(kAsking, second) || second == "not") return true;
    // The third word decides: "how long is it" asks, "how long it takes" does not.
    if (first == "how" && oneOf(kHowMuch, second) && words.size() > 2) {
      return oneOf(kAsking, words[2]);
    }
    // "what time is it", "which way is the station": a question word, its
    // noun, then the asking verb and its subject.
    return words.size() > 3 && oneOf(kAsking, words[2]) &&
           (oneOf(kSubjects, words[3]) || words[3] == "the" || words[3] == "my" ||
            words[3] == "your");
  }
  return oneOf(kAsking, first) && oneOf(kSubjects, second);
}

}  // namespace velmora
