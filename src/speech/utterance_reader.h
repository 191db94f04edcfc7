#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace velmora {

// An engine that reads an utterance whole, once it has ended, rather than
// as it is spoken: slower than a streaming decoder, and better. See
// ReadAtPauses, which puts one beside a streaming decoder.
//
// Any one thread at a time; the reading may be cancelled from any thread.
class UtteranceReader {
 public:
  virtual ~UtteranceReader() = default;

  // The words of `utterance`, 16 kHz mono samples that start a little
  // before the speech: "" when the engine finds no speech in it; nothing
  // when the engine failed. `context` is text said just before, for the
  // engine to go on from (it may be empty). Once `cancel` is requested
  // nobody wants the words: the reading may stop early and give "".
  virtual std::optional<std::string> read(std::span<const int16_t> utterance,
                                          const std::string& context, std::stop_token cancel) = 0;

  // The reading under way and those after it may use more of the
  // processor, to end sooner (see UtteranceDecoder::hurry). Any thread.
  // By default nothing changes.
  virtual void hurry() {}

  // Whether the reading under way is all that is decoded now: an
  // utterance has ended, and nothing more is decoded until its words are
  // given. A reader may then use more of the processor. Any thread. By
  // default nothing changes.
  virtual void alone(bool /*now*/) {}
};

}  // namespace velmora
