#include "speech/whisper/whisper_decoder.h"

#include <algorithm>

#include "transcript/unicode_text.h"

namespace velmora::whisper {
namespace {

constexpr float kScale = 1.0f / 32768.0f;

}  // namespace

WhisperDecoder::WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::string language)
    : model_(std::move(model)), language_(std::move(language)) {}

std::optional<size_t> WhisperDecoder::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                           const Listener& /*listener*/) {
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    const bool open = !utterance_.empty();
    const UtteranceCutter::Step heard = cutter_.hear(step);
    if (heard == UtteranceCutter::Step::quiet) {
      for (int16_t s : step) leadIn_.push_back(static_cast<float>(s) * kScale);
      if (leadIn_.size() > UtteranceCutter::kLeadIn) {
        leadIn_.erase(
            leadIn_.begin(),
            leadIn_.begin() + static_cast<long>(leadIn_.size() - UtteranceCutter::kLeadIn));
      }
      continue;
    }
    if (!open) {
      utterance_ = std::move(leadIn_);
      leadIn_.clear();
    }
    for (int16_t s : step) utterance_.push_back(static_cast<float>(s) * kScale);
    if (heard == UtteranceCutter::Step::ended) {
      over_ = true;
      return at + step.size();
    }
  }
  return pcm.size();
}

bool WhisperDecoder::read(const Listener& listener, const std::stop_token& cancel) {
  std::vector<float> samples = std::move(utterance_);
  utterance_.clear();
  over_ = false;
  TranscribeOptions options;
  options.language = language_;
  options.cancelled = [cancel] { return cancel.stop_requested(); };
  std::string text = transcribe(*model_, samples, options);
  if (cancel.stop_requested()) return true;
  listener.utteranceEnd(std::string(text::trim(text)));
  return true;
}

bool WhisperDecoder::endUtterance(const Listener& listener, std::stop_token cancel) {
  return read(listener, cancel);
}

bool WhisperDecoder::finish(const Listener& listener, std::stop_token cancel) {
  if (utterance_.empty()) return true;
  return read(listener, cancel);
}

bool WhisperDecoder::speechAfterUtterance(std::span<const int16_t> rest) {
  return cutter_.speechIn(rest);
}

bool WhisperDecoder::restart() {
  cutter_.reset();
  utterance_.clear();
  leadIn_.clear();
  over_ = false;
  return true;
}

}  // namespace velmora::whisper
