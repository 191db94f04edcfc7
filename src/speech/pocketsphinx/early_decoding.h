#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "speech/pocketsphinx/stream_decoder.h"

namespace velmora {

// Decoding of the audio that the speech front end holds back while it
// judges whether the input is noisy (up to two seconds), on the guess
// that it is clean, as most input is and as the front end leans.
//
// Without it, a clean verdict handed the decoder those seconds at once,
// and a busy machine took seconds more to catch up: a short dictation
// still had audio queued when it stopped. Now the decoder reads that
// audio as it comes, and what it finds is kept back until the verdict, so
// that nothing is shown that a noisy verdict would take back. A clean
// verdict tells it and decoding goes on from there; a noisy one forgets it
// and starts the decoder afresh (StreamDecoder::restart), to hear the
// cleaned-up audio from the start.
class EarlyDecoding {
 public:
  // Before `live` has heard anything.
  explicit EarlyDecoding(StreamDecoder& live);

  // Audio as it came, while the front end decides.
  void hear(std::span<const int16_t> pcm);

  // Whether a whole step of what was heard is not decoded yet. Only whole
  // steps are decoded: the steps stay those that the held audio would be
  // decoded in after the verdict, and so do the points where the voice
  // detector is asked whether an utterance has ended.
  bool behind() const;

  // Decodes the next step; false when the library failed.
  bool step();

  // The front end has decided. Clean: tells `listener` what was found,
  // and gives how many samples of the audio heard are decoded. Noisy:
  // starts the decoder afresh, with the mean it had before, and gives 0.
  // Nothing when the library failed.
  std::optional<size_t> decided(bool noisy, const StreamDecoder::Listener& listener);

 private:
  struct Found {
    bool utteranceEnd;
    std::string words;
  };

  StreamDecoder& live_;
  const std::vector<float> startMean_;
  std::vector<int16_t> heard_;
  size_t decoded_ = 0;
  std::vector<Found> found_;
  StreamDecoder::Listener keep_;
};

}  // namespace velmora
