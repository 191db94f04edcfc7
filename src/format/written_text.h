#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "format/name_list.h"

namespace velmora {

// Turns the recognizer's words (lowercase, unpunctuated) into written
// English, one utterance at a time: numbers, dates and times as people
// write them (see writeNumbers), addresses, spoken punctuation and layout
// (see writeSpokenMarks), capitals for names, for "I" and after the end of
// a sentence, and an end mark for a finished utterance: "?" for one that
// asks a question, else ".", unless the user ends its sentences by voice
// (a full stop, a question mark, a line break said) or leaves it open with
// a mark said last ("dear anna comma"). A closing quote with no quote open
// is not written: a recognizer made it up.
// A recognizer that writes its own capitals and marks (Whisper) is read as
// one that gives words, so that the same speech is written the same: its
// marks are kept, but not beside a mark said, and never a second end mark.
class WrittenText {
 public:
  // How the text written before an utterance ends.
  struct Before {
    bool nothing = true;        // no text yet
    bool sentenceEnded = true;  // the next word starts a sentence
    bool glued = false;         // the next word takes no space before it
    bool quoteOpen = false;     // a quote is open and not yet closed
  };

  struct Written {
    std::string text;  // with the space before it, when one is due
    Before after;      // how the text ends once this is added
  };

  // The recognizer's words that the user listed, and how they are written.
  using ListedWords = std::unordered_map<std::string, std::string>;

  explicit WrittenText(std::shared_ptr<const NameList> names = nullptr,
                       std::shared_ptr<const ListedWords> listed = nullptr)
      : names_(std::move(names)), listed_(std::move(listed)) {}

  // `words` of one utterance after the text that `before` describes;
  // `finished`: the utterance has ended and gets its end mark.
  Written write(std::string_view words, const Before& before, bool finished) const;

 private:
  std::shared_ptr<const NameList> names_;
  std::shared_ptr<const ListedWords> listed_;
};

}  // namespace velmora
