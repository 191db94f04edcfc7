#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/voice_lookahead.h"
#include "speech/utterance_decoder.h"

namespace velmora::sphinx {

// Live decoding of a stream of 16 kHz samples, split into utterances by
// PocketSphinx's voice activity detection.
//
// The decoder's cepstral mean takes in what it heard every 0.4 s of speech
// rather than only at the end of each utterance, so that a poor starting
// mean is put right within the first words. What it learned is kept in
// `prior` (audio as it came) or `denoisedPrior` (cleaned up), and the
// latter's mean starts cleaned-up audio.
class SphinxStream final : public UtteranceDecoder {
 public:
  explicit SphinxStream(std::unique_ptr<Decoder> decoder,
                        std::optional<CepstralPrior> prior = std::nullopt,
                        std::optional<CepstralPrior> denoisedPrior = std::nullopt);

  // Decodes `pcm` in 20 ms steps; false when the library failed.
  bool decode(std::span<const int16_t> pcm, const Listener& listener);

  // Decodes `pcm` as decode() does, but stops where the voice detector
  // ends an utterance: the samples taken, or nothing when the library
  // failed. The utterance is then over() and must be ended (endUtterance)
  // before more is decoded.
  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool over() const override { return over_; }

  // Ends the utterance that the voice detector ended, reporting it; false
  // when the library failed. The search's second pass over it runs here;
  // it may run on another thread, as long as nothing else uses the decoder
  // meanwhile but speechAfterUtterance(). The library cannot stop the
  // pass: `cancel` is not heeded. The library has heard the audio itself:
  // `heard` is not used.
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool endUtterance(const Listener& listener) { return endUtterance(listener, {}, {}); }

  // Whether an utterance starts in `rest`, the audio that follows the one
  // over(), as the decoder's voice detector would find. It does not use
  // the decoder, and works once: the lookahead is then ahead of the
  // decoder, and says `true` from then on.
  bool speechAfterUtterance(std::span<const int16_t> rest) override;

  // Forgets what the stream has heard, reporting nothing, so that the next
  // audio is decoded as by a decoder just made, but for the cepstral mean,
  // which is the caller's to set, and the library's acoustic scoring,
  // which seeds its first frames with the last ones it heard, as it does
  // between any two utterances; false when the library failed.
  bool restart() override;

  // Starts from the clean mean the decoder was made with, or from the
  // denoised prior's, as a stream's first audio is.
  void startOn(bool denoised) override;

  // Ends the stream, reporting the utterance still open, if any; false
  // when the library failed. The search's second pass over that utterance
  // runs here, and takes longer the longer the utterance.
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;
  bool finish(const Listener& listener) { return finish(listener, {}, {}); }

  // The words of the utterance still open, as the first pass has them;
  // nothing when no speech is open.
  std::optional<std::string> openWords() const override;

  // Seconds of audio heard inside utterances so far.
  double speechSeconds() const;

  // The cepstral mean now, to keep in the prior of the audio heard; empty
  // after less than 3 s of speech, which teaches too little.
  Lesson lesson() const override;

  Decoder& decoder() { return *decoder_; }

 private:
  std::unique_ptr<Decoder> decoder_;
  const std::optional<CepstralPrior> prior_;
  const std::optional<CepstralPrior> denoisedPrior_;
  const std::vector<float> cleanMean_;
  const std::optional<std::vector<float>> denoisedMean_;
  VoiceLookahead lookahead_;  // heard in step with the decoder until used
  bool lookaheadAhead_ = false;
  bool started_ = false;      // an utterance is open in the library
  bool inUtterance_ = false;  // the voice detector heard speech in it
  bool over_ = false;         // and then ended it; the library has not yet
  std::string lastHypothesis_;
  int64_t speechSamples_ = 0;
};

}  // namespace velmora::sphinx
