#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "speech/utterance_decoder.h"

namespace velmora {

// An engine's decoder with something added around it (see
// UtteranceRecorder, SpeechOnly): every call goes on to the engine, but
// those that a subclass overrides. Used as the decoder it wraps: by one
// thread at a time.
class WrappedDecoder : public UtteranceDecoder {
 public:
  explicit WrappedDecoder(std::unique_ptr<UtteranceDecoder> engine) : engine_(std::move(engine)) {}

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override {
    return engine_->decodeToUtteranceEnd(pcm, listener);
  }
  bool over() const override { return engine_->over(); }
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override {
    return engine_->endUtterance(listener, heard, std::move(cancel));
  }
  bool speechAfterUtterance(std::span<const int16_t> rest) override {
    return engine_->speechAfterUtterance(rest);
  }
  bool restart() override { return engine_->restart(); }
  void startOn(bool denoised) override { engine_->startOn(denoised); }
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override {
    return engine_->finish(listener, heard, std::move(cancel));
  }
  std::optional<std::string> openWords() const override { return engine_->openWords(); }
  Lesson lesson() const override { return engine_->lesson(); }
  std::optional<WaitBudget> readingWait() const override { return engine_->readingWait(); }
  bool judgesSpeech() const override { return engine_->judgesSpeech(); }
  void hurry() override { engine_->hurry(); }

 protected:
  UtteranceDecoder& engine() { return *engine_; }
  const UtteranceDecoder& engine() const { return *engine_; }

 private:
  std::unique_ptr<UtteranceDecoder> engine_;
};

}  // namespace velmora
