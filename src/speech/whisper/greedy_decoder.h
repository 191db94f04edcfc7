#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/whisper/token_text.h"
#include "speech/whisper/whisper_config.h"
#include "speech/whisper/whisper_weights.h"

namespace velmora::whisper {

struct DecodingOptions {
  // The token of the language spoken (such as <|en|>); unset for an
  // English-only model.
  std::optional<int> language;
  // Whether segments are marked with timestamp tokens, so that a window
  // can be cut where speech ends.
  bool timestamps = false;
  // Text tokens of what came before, as context; the last half of the
  // decoder's positions at most are used.
  std::vector<int> prompt;
  // Text tokens sampled at most. The default is the reference's: half of
  // the decoder's positions.
  int longest = 224;
  // Live dictation's stricter rules (see isNoSpeech): a window whose
  // no-speech probability is above kNoSpeech samples nothing, and is not
  // tried again at higher temperatures; one that repeats itself
  // (repeatsItself) is.
  bool strict = false;
  // Asked now and then during a pass: true stops it (the result is then
  // marked cancelled).
  std::function<bool()> cancelled;
};

// What one pass over one window gave.
struct Decoded {
  std::vector<int> tokens;          // sampled, timestamps included, end-of-text not
  std::string text;                 // the text tokens' bytes
  float averageLogProbability = 0;  // per token, end-of-text counted
  float noSpeechProbability = 0;    // read at the start of the transcript
  float compressionRatio = 0;       // the text's bytes over their zlib size
  float temperature = 0;
  // No temperature gave a result that passes the reference's checks: this
  // one is the last tried.
  bool unsure = false;
  bool cancelled = false;
};

// The reference's thresholds: a pass whose text compresses better than
// this repeats itself, one less likely than this is a guess, and one
// whose no-speech probability is above this is silence when it is also
// unlikely.
inline constexpr float kMostCompression = 2.4f;
inline constexpr float kLeastLogProbability = -1.f;
inline constexpr float kNoSpeech = 0.6f;

// Decodes one encoded window (rows × width) greedily at temperature 0,
// with the reference's rules: suppressed tokens, no blank or end at the
// start, timestamps in pairs that never go back. When the result repeats
// itself or is unlikely, it tries again at temperatures 0.2 … 1.0,
// sampling with a fixed seed, and keeps the first result that passes
// (the last one when none does). Any thread; the model is only read.
Decoded decodeWindow(const WhisperConfig& config, const WhisperWeights& weights,
                     const TokenText& text, std::span<const float> encoded, size_t rows,
                     const DecodingOptions& options);

// Whether a result counts as silence by the reference's rule.
bool isSilence(const Decoded& result);

// Whether a result is better taken for no speech in live dictation, where
// a word invented is worse than a word missed: silence by the reference's
// rule, a no-speech probability above kNoSpeech whatever the text's
// likelihood, or a result unsure at every temperature with a no-speech
// probability above kUnsureNoSpeech. Measured with the base model: real
// words, down to a lone "Okay", stayed at or under 0.34; silence, hum,
// beeps, a room, typing and music all passed 0.6 (silence alone with a
// likely "you"), a fan and breathing were unsure at 0.50-0.56.
inline constexpr float kUnsureNoSpeech = 0.45f;
bool isNoSpeech(const Decoded& result);

// A text's size in bytes over its zlib-compressed size.
float compressionRatio(const std::string& text);

// Whether a text loops in a way too short for the compression ratio to
// show: a phrase of four words or more said twice in a row, or a shorter
// one three times ("Go forward 10 meters. Go forward 10 meters." from a
// small model reading the sentence once). Words compared without case or
// marks.
bool repeatsItself(const std::string& text);

// Whether a text ends on a phrase said twice in a row ("Yes. Yes.",
// "Delete that. Delete that."): what a model writes when it reads on
// past the end of a short utterance, and what people rarely say.
bool endsRepeating(const std::string& text);

}  // namespace velmora::whisper
