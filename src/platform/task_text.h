#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/speech.h"

namespace velmora {

// Turns the decoder's hypotheses, utterance by utterance, into the results
// of one recognition task. A result's text is the whole task so far: the
// finished utterances, then the live hypothesis.
//
// Early hypotheses flicker ("the", "and", "emma"...). One that is shorter
// than the last reported text, neither text beginning with the other, and
// starts with another word would read as a fresh start and pin the
// flicker into the transcript; it is held back until it no longer looks so.
class TaskText {
 public:
  explicit TaskText(bool punctuate) : punctuate_(punctuate) {}

  // A hypothesis of the live utterance: a result when the text changed and
  // is safe to show.
  std::optional<RecognitionResult> partial(std::string_view hypothesis);

  // The utterance ended with `hypothesis`: a result marking the end, unless
  // the utterance held no words and nothing changed.
  std::optional<RecognitionResult> utteranceEnd(std::string_view hypothesis);

  // The task's last result, with `hypothesis` as its last utterance.
  RecognitionResult finalResult(std::string_view hypothesis);

 private:
  std::string format(std::string_view hypothesis, bool finished) const;
  std::string withLive(const std::string& live) const;
  void finishUtterance(std::string_view hypothesis);
  bool looksLikeRestart(const std::string& text) const;

  const bool punctuate_;
  std::string finished_;  // the finished utterances, joined
  std::string lastReported_;
};

}  // namespace velmora
