#pragma once

#include <memory>
#include <vector>

#include "speech/wrapped_decoder.h"

namespace velmora {

// Keeps the audio of each utterance for the engine's decoder that it
// wraps: what was decoded since the last utterance ended or the stream
// restarted, handed to the engine when the utterance ends (the `heard` of
// endUtterance() and finish(), which callers of the recorder leave empty).
// The streaming pipeline puts one around every engine, so that an engine
// that reads an utterance whole, or a second engine that reads it again,
// has it.
//
// Used as the decoder it wraps: by one thread at a time, the second
// reading's included.
class UtteranceRecorder final : public WrappedDecoder {
 public:
  using WrappedDecoder::WrappedDecoder;

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool restart() override;
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;

 private:
  std::vector<int16_t> heard_;
};

}  // namespace velmora
