#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/utterance_decoder.h"

namespace velmora {

// Decoding of the audio that the speech front end holds back while it
// judges whether the input is noisy (up to two seconds), on the guess
// that the verdict will be the way the judge leans: the audio as it came
// while the input seems clean, cleaned up while it seems noisy.
//
// Without it, the verdict handed the decoder those seconds at once, and a
// busy machine took seconds more to catch up: a short dictation still had
// audio queued when it stopped, and a noisy one never caught up. Now the
// decoder reads that audio as it comes, and what it finds is kept back
// until the verdict, so that nothing is shown that a verdict would take
// back. The guessed verdict tells it and decoding goes on from there; the
// other one forgets it and starts the decoder afresh
// (UtteranceDecoder::restart), to read the other audio from the start.
//
// It also tells the decoder which audio it starts on (startOn): an engine
// may start cleaned-up audio from what it learned of such audio.
class EarlyDecoding {
 public:
  // Before `live` has heard anything.
  explicit EarlyDecoding(UtteranceDecoder& live);

  // Whether the next step of `held`, the held audio as the front end
  // would give it out on a verdict of `noisy`, is there to decode. Only
  // whole steps are: the steps stay those that the held audio would be
  // decoded in after the verdict, and so do the points where the voice
  // detector is asked whether an utterance has ended. And only on one
  // guess: the first one read on.
  bool canStep(bool noisy, std::span<const int16_t> held) const;

  // Decodes that step; false when the library failed.
  bool step(bool noisy, std::span<const int16_t> held);

  // The front end has decided. On the guess read, tells `listener` what
  // was found and gives how many samples of what the front end now gives
  // out are decoded; otherwise gives 0, having started the decoder afresh
  // if it read anything. Nothing when the library failed.
  std::optional<size_t> decided(bool noisy, const UtteranceDecoder::Listener& listener);

 private:
  struct Found {
    bool utteranceEnd;
    std::string words;
  };

  UtteranceDecoder& live_;
  std::optional<bool> guess_;  // once it has read
  size_t decoded_ = 0;
  std::vector<Found> found_;
  UtteranceDecoder::Listener keep_;
};

}  // namespace velmora
