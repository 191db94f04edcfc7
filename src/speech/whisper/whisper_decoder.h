#pragma once

#include <memory>
#include <string>
#include <vector>

#include "speech/utterance_decoder.h"
#include "speech/whisper/utterance_cutter.h"
#include "speech/whisper/whisper_model.h"

namespace velmora::whisper {

// Whisper behind the streaming pipeline: it keeps the samples of the
// utterance under way (UtteranceCutter says where they begin and end) and
// reads each utterance whole when it ends. It has no reading of an
// utterance before that: no hypotheses, and no words for the pipeline to
// fall back on, so an utterance's reading is always waited for.
class WhisperDecoder final : public UtteranceDecoder {
 public:
  // `language`: an ISO 639-1 code the model knows.
  WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::string language);

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool over() const override { return over_; }
  bool endUtterance(const Listener& listener, std::stop_token cancel) override;
  bool speechAfterUtterance(std::span<const int16_t> rest) override;
  bool restart() override;
  void startOn(bool /*denoised*/) override {}
  bool finish(const Listener& listener, std::stop_token cancel) override;
  std::optional<std::string> openWords() const override { return std::nullopt; }
  Lesson lesson() const override { return {}; }

 private:
  // Reads the samples kept and forgets them.
  bool read(const Listener& listener, const std::stop_token& cancel);

  std::shared_ptr<const WhisperModel> model_;
  const std::string language_;
  UtteranceCutter cutter_;
  std::vector<float> utterance_;  // the utterance under way, lead-in first
  std::vector<float> leadIn_;     // the last quiet samples, at most kLeadIn
  bool over_ = false;
};

}  // namespace velmora::whisper
