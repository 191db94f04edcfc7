#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/voice_lookahead.h"

namespace velmora {

// Live decoding of a stream of 16 kHz samples, split into utterances by
// PocketSphinx's voice activity detection.
//
// The decoder's cepstral mean takes in what it heard every 0.4 s of speech
// rather than only at the end of each utterance, so that a poor starting
// mean is put right within the first words.
class StreamDecoder {
 public:
  explicit StreamDecoder(std::unique_ptr<Decoder> decoder);

  struct Listener {
    // A changed hypothesis of the live utterance; may be empty (no partials).
    std::function<void(const std::string& hypothesis)> hypothesis;
    // The voice detector ended an utterance with these words.
    std::function<void(const std::string& words)> utteranceEnd;
  };

  // Decodes `pcm` in 20 ms steps; false when the library failed.
  bool decode(std::span<const int16_t> pcm, const Listener& listener);

  // Decodes `pcm` as decode() does, but stops where the voice detector
  // ends an utterance: the samples taken, or nothing when the library
  // failed. The utterance is then over() and must be ended (endUtterance)
  // before more is decoded.
  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener);
  bool over() const { return over_; }

  // Ends the utterance that the voice detector ended, reporting it; false
  // when the library failed. The search's second pass over it runs here;
  // it may run on another thread, as long as nothing else uses the decoder
  // meanwhile but speechAfterUtterance().
  bool endUtterance(const Listener& listener);

  // Whether an utterance starts in `rest`, the audio that follows the one
  // over(), as the decoder's voice detector would find. It does not use
  // the decoder, and works once: the lookahead is then ahead of the
  // decoder, and says `true` from then on.
  bool speechAfterUtterance(std::span<const int16_t> rest);

  // Forgets what the stream has heard, reporting nothing, so that the next
  // audio is decoded as by a decoder just made, but for the cepstral mean,
  // which is the caller's to set, and the library's acoustic scoring,
  // which seeds its first frames with the last ones it heard, as it does
  // between any two utterances; false when the library failed.
  bool restart();

  // Ends the stream, reporting the utterance still open, if any; false
  // when the library failed. The search's second pass over that utterance
  // runs here, and takes longer the longer the utterance.
  bool finish(const Listener& listener);

  // The words of the utterance still open, as the first pass has them;
  // nothing when no speech is open.
  std::optional<std::string> openWords() const;

  // Seconds of audio heard inside utterances so far.
  double speechSeconds() const;

  Decoder& decoder() { return *decoder_; }

 private:
  std::unique_ptr<Decoder> decoder_;
  VoiceLookahead lookahead_;  // heard in step with the decoder until used
  bool lookaheadAhead_ = false;
  bool started_ = false;      // an utterance is open in the library
  bool inUtterance_ = false;  // the voice detector heard speech in it
  bool over_ = false;         // and then ended it; the library has not yet
  std::string lastHypothesis_;
  int64_t speechSamples_ = 0;
};

}  // namespace velmora
