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
// decoder reads that audio as it comes. The words of the utterance it is
// in show at once: a partial is a guess that later ones revise anyway,
// and holding them until the verdict put the first words two seconds
// after the speaker began. The end of an utterance is kept back until the
// verdict, since what it commits cannot be taken back. The guessed
// verdict tells what was kept and decoding goes on from there; the other
// one forgets it and starts the decoder afresh (UtteranceDecoder::restart)
// to read the other audio from the start, and its words revise those
// shown.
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
  // detector is asked whether an utterance has ended.
  //
  // The judge leans on the room's floor until someone speaks, and often
  // turns on the first words: a guess that is no longer the judge's is
  // read again from the start, on the new one, up to kGuesses guesses, so
  // that the first words show while the judge still weighs them.
  bool canStep(bool noisy, std::span<const int16_t> held) const;

  // Decodes that step (on a new guess, starting the decoder afresh on the
  // first step of `held`); false when the library failed. Until an
  // utterance has ended in what it read, the words found are told to
  // `shown` at once.
  bool step(bool noisy, std::span<const int16_t> held, const UtteranceDecoder::Listener& shown);

  // The front end has decided. On the guess read, tells `listener` what
  // was found and not yet shown, and gives how many samples of what the
  // front end now gives out are decoded; otherwise gives 0, having started
  // the decoder afresh if it read anything. Nothing when the library
  // failed.
  std::optional<size_t> decided(bool noisy, const UtteranceDecoder::Listener& listener);

 private:
  struct Found {
    bool utteranceEnd;
    std::string words;
  };

  // A judge that changes its mind at every step would have the held
  // audio read again at every step.
  static constexpr int kGuesses = 4;

  UtteranceDecoder& live_;
  std::optional<bool> guess_;  // once it has read
  int guesses_ = 0;
  size_t decoded_ = 0;
  std::vector<Found> found_;
  UtteranceDecoder::Listener keep_;
  const UtteranceDecoder::Listener* shown_ = nullptr;  // during a step
};

}  // namespace velmora
