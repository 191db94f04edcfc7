#include "transcript/transcript.h"

#include "transcript/unicode_text.h"

namespace velmora {

Transcript::Transcript(const std::vector<std::string>& committed, std::string segment, bool sealed)
    : segment_(std::move(segment)), sealed_(sealed) {
  for (const auto& entry : committed) commit(entry);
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
  if (startsNewSegment(segment_, sealed_, text)) commit(text::trim(segment_));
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

bool Transcript::startsNewSegment(std::string_view segment, bool sealed,
                                  std::string_view incoming) {
  if (text::isBlank(segment)) return false;
  // A grown text continues the segment, sealed or not; compared untrimmed.
  if (text::beginsWith(incoming, segment)) return false;
  if (sealed) return true;
  // The recognizer shortened or revised its text: only a shorter text with
  // another first word is a fresh start.
  if (text::beginsWith(segment, incoming)) return false;
  if (text::length(incoming) >= text::length(segment)) return false;
  return !text::equivalent(firstWord(incoming), firstWord(segment));
}

std::string Transcript::bridge(std::string_view segment, std::string_view revision) {
  std::string_view trimmed = text::trim(segment);
  const size_t most = text::length(text::trim(revision));
  std::string_view best;
  for (size_t space = trimmed.find(' '); space != std::string_view::npos;
       space = trimmed.find(' ', space + 1)) {
    std::string_view start = text::trim(trimmed.substr(0, space));
    if (start.empty()) continue;
    if (text::length(start) > most) break;
    best = start;
  }
  if (best.empty()) best = text::prefix(trimmed, most);
  return std::string(best);
}

std::string Transcript::firstWord(std::string_view text) { return text::firstWord(text); }

}  // namespace velmora
