#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/speech.h"

namespace velmora {

// Turns the decoders' words, utterance by utterance, into the results of
// one recognition task. A result's text is the whole task so far: the
// finished utterances, then the live hypothesis.
//
// An utterance's words first come from the live decoder and stand until
// the utterance has been decoded again as a whole; that revision is its
// last word. The end of an utterance is marked once its words are final
// and nothing live follows them.
//
// The transcript takes a shorter text with another first word, neither
// beginning with the other, as a fresh start. A live hypothesis that would
// read so (early hypotheses flicker: "the", "and", "emma"...) is held back
// until it no longer does. A result that must go out all the same (a
// revision, the final result) is first reported padded with trailing blanks
// to the length of the text it revises: a reader of the trimmed text never
// sees them, and the transcript takes it as a revision.
class TaskText {
 public:
  explicit TaskText(bool punctuate) : punctuate_(punctuate) {}

  using Results = std::vector<RecognitionResult>;

  // A hypothesis of the live utterance.
  Results partial(std::string_view hypothesis);

  // The live decoder finished an utterance with `words`, which stand until
  // revised: the results that show them, and the utterance's index for its
  // revision (none when it held no words).
  Results utteranceEnd(std::string_view words, std::optional<size_t>& index);

  // The utterance at `index` decoded again; empty words keep the live ones.
  Results revise(size_t index, std::string_view words);

  // The task's last results, once every utterance has its revision.
  Results finalResults();

 private:
  struct Entry {
    std::string text;  // formatted
    bool revised;
  };

  std::string format(std::string_view words, bool finished) const;
  std::string wholeText() const;
  bool looksLikeRestart(const std::string& text) const;
  Results report(bool mustGoOut, bool endsUtterance, bool isFinal);

  const bool punctuate_;
  std::vector<Entry> utterances_;
  // The leading revised utterances, joined: they never change again.
  std::string settled_;
  size_t settledCount_ = 0;
  std::string live_;
  std::string lastReported_;
};

}  // namespace velmora
