#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "speech/utterance_decoder.h"

namespace velmora {

// What the audio of one utterance says about whether it is speech at all,
// heard one 20 ms step at a time: how much of it is louder than the room
// and voiced (isVoiced), and whether that voicing moves as a voice does.
// A speaker's pitch drifts from one step to the next; a plucked or held
// note keeps it. Over our recordings, speech held the pitch of the step
// before (within 0.5%) in at most 26% of its voiced steps (synthetic
// voices; read speech at most 15%), plucked chords in 41% and music in
// 74%; a third tells them apart.
//
// Used by one thread at a time.
class VoiceEvidence {
 public:
  // The least loud and voiced audio that an utterance must hold to be
  // read or kept: 0.1 s. Typing, breath and a fan hold less.
  static constexpr size_t kLeastSpeech = kSpeechSampleRate / 10;
  // The least to show words while it is spoken, for an engine whose
  // words are the utterance's text: 0.25 s, more than a beep. With 0.2 s,
  // a word read while the noise judge still leaned the wrong way showed
  // before it turned ("You" for "He was", in 5 of 12 runs on a loaded
  // machine). Where a reader replaces the fast words, the first show from
  // less (ReadAtPauses::kLeastFirstShown).
  static constexpr size_t kLeastShown = kSpeechSampleRate / 4;
  // The voiced audio it takes to judge the pitch's movement at an
  // utterance's end: 0.5 s. A short word may hold one vowel throughout.
  static constexpr size_t kEnoughToJudge = kSpeechSampleRate / 2;
  // Where nothing else judges the utterance: at least 0.16 s voiced, and
  // a sixth of its loud steps. Single spoken words held 0.2 s and more,
  // speech voiced 40% of its loud steps and more; a loud fan was voiced
  // 0.1 s (36%), typing 0.12 s in 155 loud steps (4%).
  static constexpr size_t kLeastClear = kSpeechSampleRate * 16 / 100;
  static constexpr size_t kLoudPerVoiced = 6;

  // Hears the next step; `loud`: louder than the room, by the caller's
  // judge. Returns whether the step is loud and voiced.
  bool hear(std::span<const int16_t> step, bool loud);

  // Forgets the utterance: the next step starts another.
  void reset() { *this = VoiceEvidence(); }

  // Loud and voiced audio heard, in samples.
  size_t voiced() const { return voiced_; }

  // Whether what is spoken may be shown yet: `least` voiced audio, and no
  // held pitch so far.
  bool showable(size_t least = kLeastShown) const { return voiced_ >= least && !pitchHeld(); }

  // Whether the utterance, as it ends, is speech: enough voiced audio,
  // and, once there is enough to judge, no held pitch.
  bool speech() const {
    return voiced_ >= kLeastSpeech && !(voiced_ >= kEnoughToJudge && pitchHeld());
  }

  // As speech(), by the stricter measure of kLeastClear: for an engine
  // whose words nothing reads again.
  bool clearSpeech() const {
    return speech() && voiced_ >= kLeastClear && voicedSteps_ * kLoudPerVoiced >= loudSteps_;
  }

 private:
  bool pitchHeld() const { return held_ * 3 > voicedSteps_; }

  size_t loudSteps_ = 0;    // steps louder than the room
  size_t voiced_ = 0;       // loud and voiced samples
  size_t voicedSteps_ = 0;  // loud and voiced steps
  size_t held_ = 0;         // voiced steps at the pitch of a voiced step just before
  double lastPeriod_ = 0;   // of the step before, when it was voiced
};

}  // namespace velmora
