#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/written_text.h"
#include "speech/speech.h"

namespace velmora {

// Turns a decoder's words, utterance by utterance, into the results of one
// recognition request. A result's text is the whole request so far: the
// finished utterances, then the live hypothesis.
//
// The transcript takes a shorter text with another first word, neither
// beginning with the other, as a fresh start. A live hypothesis that would
// read so (early hypotheses flicker: "the", "and", "emma"...) is held back
// until it no longer does, or until a second one in a row starts with the
// same new word: the recognizer has then revised its start, and holding
// its words back until they outgrew the old ones kept a noisy dictation's
// first sentence from showing for 0.8 s. Such a result, and one that must
// go out all the same (the end of an utterance, the final result), is
// preceded by a bridge
// (Transcript::bridge): the start of the text it revises, no longer than
// itself, so that the two steps each read as a revision and a reader of
// the results ends with the revised text alone.
class TaskText {
 public:
  enum class Style {
    plain,      // the decoder's words as they are
    sentences,  // a capital for each utterance and for "I", a full stop at its end
    written,    // written English (see WrittenText)
  };

  // `writer` is used, and needed, for Style::written; `listed` are the
  // user's words as written, shown in every style.
  explicit TaskText(Style style, std::shared_ptr<const WrittenText> writer = nullptr,
                    std::shared_ptr<const WrittenText::ListedWords> listed = nullptr)
      : style_(style), writer_(std::move(writer)), listed_(std::move(listed)) {}

  using Results = std::vector<RecognitionResult>;

  // A hypothesis of the live utterance.
  Results partial(std::string_view hypothesis);

  // The utterance under way ended with `words` (possibly none).
  Results utteranceEnd(std::string_view words);

  // The request's last results.
  Results finalResults();

 private:
  std::string format(std::string_view words, bool finished) const;
  // Appends one finished utterance to the finished text.
  void finishUtterance(std::string_view words);
  std::string wholeText() const;
  bool looksLikeRestart(const std::string& text) const;
  Results report(bool mustGoOut, bool endsUtterance, bool isFinal);

  const Style style_;
  const std::shared_ptr<const WrittenText> writer_;
  const std::shared_ptr<const WrittenText::ListedWords> listed_;
  std::string finished_;        // the finished utterances, joined
  WrittenText::Before before_;  // how the finished text ends (written style)
  std::string live_;            // the live utterance, as it joins the finished text
  std::string lastReported_;
  std::string heldStart_;  // the first word of the hypothesis last held back; "": none
};

}  // namespace velmora
