#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The end of an utterance cannot be held back: when the decoder's last word
// on it reads like a fresh start, it is first reported padded with trailing
// blanks to the length of the text it revises, which a reader of the trimmed
// text never sees but which makes it a revision.
class TaskText {
 public:
  explicit TaskText(bool punctuate) : punctuate_(punctuate) {}

  using Results = std::vector<RecognitionResult>;

  // A hypothesis of the live utterance: a result when the text changed and
  // is safe to show.
  Results partial(std::string_view hypothesis);

  // The utterance ended with `hypothesis`: a result marking the end, unless
  // the utterance held no words.
  Results utteranceEnd(std::string_view hypothesis);

  // The task's last results, with `hypothesis` as its last utterance.
  Results finalResults(std::string_view hypothesis);

 private:
  std::string format(std::string_view hypothesis, bool finished) const;
  std::string withLive(const std::string& live) const;
  void finishUtterance(std::string_view hypothesis);
  bool looksLikeRestart(const std::string& text) const;
  Results ending(bool isFinal);

  const bool punctuate_;
  std::string finished_;  // the finished utterances, joined
  std::string lastReported_;
};

}  // namespace velmora
