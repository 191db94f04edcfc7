#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/model_locator.h"

struct ps_decoder_s;

namespace velmora {

// PocketSphinx decoding a live stream of 16 kHz samples, split into
// utterances by its voice activity detection.
//
// Live decoding normalises the cepstrum with a running estimate, which is
// poor at the start of a stream and costs accuracy. So while the live
// decoder gives quick hypotheses, each finished utterance is decoded once
// more as a whole, with the utterance's own normalisation, and that text is
// the utterance's last word.
class StreamDecoder {
 public:
  // The decoder for `model`, or null when the model cannot be loaded.
  static std::unique_ptr<StreamDecoder> load(const SpeechModel& model);
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  struct Listener {
    // A changed hypothesis of the live utterance; may be empty (no partials).
    std::function<void(const std::string& hypothesis)> hypothesis;
    // The utterance ended, with its final words.
    std::function<void(const std::string& words)> utteranceEnd;
  };

  // Decodes `pcm` in 20 ms steps; false when the decoder failed.
  bool decode(std::span<const int16_t> pcm, const Listener& listener);

  // Ends the stream: the words of the utterance still open, if any.
  std::string finish();

 private:
  explicit StreamDecoder(ps_decoder_s* decoder);
  std::string endUtterance(bool redecode);

  ps_decoder_s* const decoder_;
  bool inUtterance_ = false;
  std::string lastHypothesis_;
  // The audio of the utterance under way, with a little lead-in.
  std::vector<int16_t> utterance_;
};

}  // namespace velmora
