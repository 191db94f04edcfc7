/*
 * Builds each report from two strings: the finished utterances, which are only ever appended to,
 * and the last reported text, which new texts are compared with. A live hypothesis is formatted
 * and joined on for one report without being stored; the end of an utterance stores its words for
 * good. Both kinds of ending share one path, which reports even an unchanged text.
 */
#include "platform/task_text.h"

#include <cctype>
#include <sstream>

namespace velmora {
namespace {

std::string lowerFirstWord(std::string_view text) {
  std::string word(text.substr(0, text.find(' ')));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string TaskText::format(std::string_view hypothesis, bool finished) const {
  if (!punctuate_ || hypothesis.empty()) return std::string(hypothesis);
  // The decoder gives lowercase words without punctuation: capitalise the
  // utterance and the pronoun "I", and close a finished utterance.
  std::istringstream words{std::string(hypothesis)};
  std::string out;
  for (std::string word; words >> word;) {
    if (word == "i" || startsWith(word, "i'") || out.empty()) {
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  if (finished) out.push_back('.');
  return out;
}

std::string TaskText::withLive(const std::string& live) const {
  std::string text = finished_;
  if (!text.empty() && !live.empty()) text.push_back(' ');
  return text + live;
}

void TaskText::finishUtterance(std::string_view hypothesis) {
  if (hypothesis.empty()) return;
  if (!finished_.empty()) finished_.push_back(' ');
  finished_ += format(hypothesis, true);
}

// After "And then", the text "Emma" is a restart, but "And" is not, being a prefix, and neither is
// an empty text. Once an utterance is finished, later texts open with the same first word, so none
// of them counts.
bool TaskText::looksLikeRestart(const std::string& text) const {
  return text.size() < lastReported_.size() && !startsWith(lastReported_, text) &&
         lowerFirstWord(text) != lowerFirstWord(lastReported_);
}

TaskText::Results TaskText::partial(std::string_view hypothesis) {
  std::string text = withLive(format(hypothesis, false));
  if (text == lastReported_ || looksLikeRestart(text)) return {};
  lastReported_ = text;
  return {RecognitionResult{text, false, false}};
}

TaskText::Results TaskText::ending(bool isFinal) {
  Results results;
  std::string text = withLive("");
  if (looksLikeRestart(text)) {
    // The check has shown text to be the shorter, so the subtraction cannot wrap: "Emma." after
    // "And then" gets 8 - 5 = 3 blanks.
    std::string bridge = text + std::string(lastReported_.size() - text.size(), ' ');
    results.push_back(RecognitionResult{bridge, false, false});
  }
  lastReported_ = text;
  results.push_back(RecognitionResult{text, isFinal, true});
  return results;
}

TaskText::Results TaskText::utteranceEnd(std::string_view hypothesis) {
  if (hypothesis.empty()) return {};
  finishUtterance(hypothesis);
  return ending(false);
}

// Unlike in utteranceEnd, an empty hypothesis still yields a result, so that the task gets its
// final one.
TaskText::Results TaskText::finalResults(std::string_view hypothesis) {
  finishUtterance(hypothesis);
  return ending(true);
}

}  // namespace velmora
