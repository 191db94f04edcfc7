#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/pocketsphinx/model_locator.h"

struct ps_decoder_s;

namespace velmora {

// One PocketSphinx decoder on the packaged configuration.
class Decoder {
 public:
  // The decoder for `model`, or null when the model cannot be loaded.
  static std::unique_ptr<Decoder> load(const SpeechModel& model);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  ps_decoder_s* get() const { return decoder_; }

  // Decodes `pcm` as one whole utterance: the words, possibly none.
  std::string decodeWhole(const std::vector<int16_t>& pcm);

 private:
  explicit Decoder(ps_decoder_s* decoder) : decoder_(decoder) {}
  ps_decoder_s* const decoder_;
};

// A finished utterance of a live stream.
struct Utterance {
  std::string words;          // as the live decoder heard them
  std::vector<int16_t> audio;  // its samples, with a little lead-in
};

// Live decoding of a stream of 16 kHz samples, split into utterances by
// PocketSphinx's voice activity detection.
class StreamDecoder {
 public:
  explicit StreamDecoder(std::unique_ptr<Decoder> decoder);

  struct Listener {
    // A changed hypothesis of the live utterance; may be empty (no partials).
    std::function<void(const std::string& hypothesis)> hypothesis;
    // The voice detector ended an utterance.
    std::function<void(Utterance utterance)> utteranceEnd;
  };

  // Decodes `pcm` in 20 ms steps; false when the decoder failed.
  bool decode(std::span<const int16_t> pcm, const Listener& listener);

  // Ends the stream: the utterance still open, if it holds words.
  std::optional<Utterance> finish();

 private:
  Utterance endUtterance();

  std::unique_ptr<Decoder> decoder_;
  bool inUtterance_ = false;
  std::string lastHypothesis_;
  std::vector<int16_t> audio_;  // of the utterance under way
};

}  // namespace velmora
