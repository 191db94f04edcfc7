#include "transcript/transcript.h"

#include "transcript/unicode_text.h"

namespace velmora {

Transcript::Transcript(std::vector<std::string> committed, std::string segment, bool sealed)
    : segment_(std::move(segment)), sealed_(sealed) {
  setCommitted(std::move(committed));
}

void Transcript::setCommitted(std::vector<std::string> committed) {
  committed_.clear();
  committedText_.clear();
  for (auto& entry : committed) commit(entry);
}

void Transcript::commit(std::string_view entry) {
  committed_.emplace_back(entry);
  if (entry.empty()) return;
  if (!committedText_.empty()) committedText_.push_back(' ');
  committedText_.append(entry);
}

void Transcript::add(std::string_view text, bool utteranceEnd) {
  if (text::isBlank(text)) {
    // A blank text can end the utterance but never reopens it.
    if (utteranceEnd) sealed_ = true;
    return;
  }
  // The rule answers no while the segment is blank, so nothing empty is
  // ever committed.
  if (startsNewSegment(text)) commit(text::trim(segment_));
  segment_.assign(text);
  sealed_ = utteranceEnd;
}

std::string Transcript::text() const {
  std::string_view live = text::trim(segment_);
  std::string out;
  out.reserve(committedText_.size() + 1 + live.size());
  out = committedText_;
  if (!out.empty() && !live.empty()) out.push_back(' ');
  out.append(live);
  return out;
}

bool Transcript::startsNewSegment(std::string_view incoming) const {
  if (text::isBlank(segment_)) return false;
  // A grown text continues the segment, sealed or not; compared untrimmed.
  if (text::beginsWith(incoming, segment_)) return false;
  if (sealed_) return true;
  // The recognizer shortened or revised its text: only a shorter text with
  // another first word is a fresh start.
  if (text::beginsWith(segment_, incoming)) return false;
  if (text::length(incoming) >= text::length(segment_)) return false;
  return !text::equivalent(firstWord(incoming), firstWord(segment_));
}

std::string Transcript::firstWord(std::string_view text) { return text::firstWord(text); }

}  // namespace velmora
