#pragma once

#include <memory>
#include <string>

#include "speech/utterance_decoder.h"
#include "speech/utterance_cutter.h"
#include "speech/whisper/whisper_model.h"

namespace velmora::whisper {

// Whisper behind the streaming pipeline: UtteranceCutter says where each
// utterance begins and ends, and the utterance is read whole, from the
// audio the pipeline kept of it, when it ends. It has no reading of an
// utterance before that: no hypotheses, and no words for the pipeline to
// fall back on, so an utterance's reading is always waited for.
class WhisperDecoder final : public UtteranceDecoder {
 public:
  // `language`: an ISO 639-1 code the model knows.
  WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::string language);

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool over() const override { return over_; }
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool speechAfterUtterance(std::span<const int16_t> rest) override;
  bool restart() override;
  void startOn(bool /*denoised*/) override {}
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;
  std::optional<std::string> openWords() const override { return std::nullopt; }
  Lesson lesson() const override { return {}; }

 private:
  // Reads the utterance in `heard` and starts counting afresh.
  bool read(const Listener& listener, std::span<const int16_t> heard,
            const std::stop_token& cancel);

  std::shared_ptr<const WhisperModel> model_;
  const std::string language_;
  UtteranceCutter cutter_;
  size_t sinceEnd_ = 0;                   // samples decoded since the last utterance ended
  std::optional<size_t> utteranceStart_;  // where in them the one under way starts
  bool over_ = false;
};

}  // namespace velmora::whisper
