#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Everything recognised in one run: the finished segments and the live one,
// rendered as one running text.
//
// The recognizer repeats the text of the current utterance as it grows and
// revises it, and now and then starts afresh. `add` decides, with the
// restart rule, whether a text is a new version of the live segment or the
// start of a new one.
class Transcript {
 public:
  Transcript() = default;
  Transcript(const std::vector<std::string>& committed, std::string segment = {},
             bool sealed = false);

  void add(std::string_view text, bool utteranceEnd = false);

  // All committed segments and the trimmed live segment, joined by one
  // space, empties left out.
  std::string text() const;

  const std::vector<std::string>& committed() const { return committed_; }
  const std::string& segment() const { return segment_; }
  bool sealed() const { return sealed_; }

  // The normalised first word that the restart rule compares.
  static std::string firstWord(std::string_view text);

  // The restart rule: whether `incoming` begins a new segment after the
  // live `segment`, sealed or not, rather than being a version of it.
  static bool startsNewSegment(std::string_view segment, bool sealed, std::string_view incoming);

  // For a revision of the live, unsealed `segment` that the rule would
  // read as a fresh start: a text to show first, which reads as a version
  // of `segment` and which `revision` then reads as a version of. It is
  // the longest start of `segment` that ends after a word and has no more
  // characters than `revision`, or, when even the first word has more,
  // that many of its characters. A reader that follows the rule, as the
  // host's own transcript does, then ends with `revision` alone.
  static std::string bridge(std::string_view segment, std::string_view revision);

 private:
  void commit(std::string_view entry);

  std::vector<std::string> committed_;
  std::string segment_;
  bool sealed_ = false;
  // The committed entries already joined, so that `text()` costs the live
  // segment only, however long the run.
  std::string committedText_;
};

}  // namespace velmora
