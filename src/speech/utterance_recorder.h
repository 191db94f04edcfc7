#pragma once

#include <memory>
#include <vector>

#include "speech/utterance_decoder.h"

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
class UtteranceRecorder final : public UtteranceDecoder {
 public:
  explicit UtteranceRecorder(std::unique_ptr<UtteranceDecoder> engine)
      : engine_(std::move(engine)) {}

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool over() const override { return engine_->over(); }
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool speechAfterUtterance(std::span<const int16_t> rest) override {
    return engine_->speechAfterUtterance(rest);
  }
  bool restart() override;
  void startOn(bool denoised) override { engine_->startOn(denoised); }
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;
  std::optional<std::string> openWords() const override { return engine_->openWords(); }
  Lesson lesson() const override { return engine_->lesson(); }
  std::optional<WaitBudget> readingWait() const override { return engine_->readingWait(); }
  bool judgesSpeech() const override { return engine_->judgesSpeech(); }

 private:
  std::unique_ptr<UtteranceDecoder> engine_;
  std::vector<int16_t> heard_;
};

}  // namespace velmora
