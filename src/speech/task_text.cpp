#include "speech/task_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "transcript/transcript.h"
#include "transcript/unicode_text.h"

namespace velmora {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void join(std::string& text, std::string_view more) {
  if (more.empty()) return;
  if (!text.empty()) text.push_back(' ');
  text.append(more);
}

}  // namespace

std::string TaskText::format(std::string_view words, bool finished) const {
  if (style_ == Style::written) return writer_->write(words, before_, finished).text;
  if (words.empty()) return std::string(words);
  // The decoder gives lowercase words without punctuation: capitalise the
  // utterance and the pronoun "I", and close a finished utterance. Listed
  // words are as the user wrote them; words joined into one for the
  // recognizer ("question_mark") are words again.
  std::istringstream in{std::string(words)};
  std::string out;
  for (std::string word; in >> word;) {
    if (listed_) {
      if (auto found = listed_->find(word); found != listed_->end()) {
        join(out, found->second);
        continue;
      }
    }
    std::replace(word.begin(), word.end(), '_', ' ');
    if (style_ == Style::plain) {
      join(out, word);
      continue;
    }
    if (word == "i" || startsWith(word, "i'") || out.empty()) {
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    join(out, word);
  }
  // A recognizer that writes its own marks has ended the utterance itself,
  // perhaps inside a quote ('"Yes."').
  const size_t last = out.find_last_not_of("\")");
  const bool ended =
      last != std::string::npos && (out[last] == '.' || out[last] == '?' || out[last] == '!');
  if (finished && style_ == Style::sentences && !ended) out.push_back('.');
  return out;
}

std::string TaskText::wholeText() const {
  std::string text = finished_;
  // Written text carries its own spacing.
  if (style_ == Style::written) return text + live_;
  join(text, live_);
  return text;
}

void TaskText::finishUtterance(std::string_view words) {
  if (style_ != Style::written) return join(finished_, format(words, true));
  WrittenText::Written written = writer_->write(words, before_, true);
  finished_ += written.text;
  before_ = written.after;
}

bool TaskText::looksLikeRestart(const std::string& text) const {
  // Unsealed: this composer never revises an utterance it has finished,
  // so only an open one can be misread.
  return Transcript::startsNewSegment(lastReported_, false, text);
}

TaskText::Results TaskText::report(bool mustGoOut, bool endsUtterance, bool isFinal) {
  std::string text = wholeText();
  Results results;
  // A transcript never takes a blank text for what it shows: words shown
  // at the start of a run that their utterance's end leaves blank (a lone
  // "new paragraph", which has nothing to break yet, or noise read as no
  // speech) stay shown, and the next utterance's text must read as a
  // revision of them, not follow them.
  if (text::isBlank(text) && !text::isBlank(lastReported_) && !isFinal) return results;
  if (looksLikeRestart(text)) {
    const std::string start = Transcript::firstWord(text);
    const bool kept = !heldStart_.empty() && text::equivalent(start, heldStart_);
    if (!mustGoOut && !kept) {
      heldStart_ = start;
      return results;
    }
    // Shown as the recognizer revised it, by way of a shorter text that
    // the rule reads as a revision of both: a host that replays the
    // results by that rule ends with this text, not with both.
    results.push_back(RecognitionResult{Transcript::bridge(lastReported_, text), false, false});
  } else if (text == lastReported_ && !endsUtterance && !isFinal) {
    return results;  // nothing new to say
  }
  lastReported_ = text;
  heldStart_.clear();
  results.push_back(RecognitionResult{text, isFinal, endsUtterance});
  return results;
}

TaskText::Results TaskText::partial(std::string_view hypothesis) {
  live_ = format(hypothesis, false);
  return report(false, false, false);
}

TaskText::Results TaskText::utteranceEnd(std::string_view words) {
  live_.clear();
  // Noise without words: only a dropped hypothesis to take back.
  if (words.empty()) return report(false, false, false);
  finishUtterance(words);
  return report(true, true, false);
}

TaskText::Results TaskText::finalResults() {
  live_.clear();
  return report(true, true, true);
}

}  // namespace velmora
