#include "speech/whisper/whisper_decoder.h"

#include <algorithm>
#include <vector>

#include "transcript/unicode_text.h"

namespace velmora::whisper {

WhisperDecoder::WhisperDecoder(std::shared_ptr<const WhisperModel> model, std::string language)
    : model_(std::move(model)), language_(std::move(language)) {}

std::optional<size_t> WhisperDecoder::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                           const Listener& /*listener*/) {
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    const UtteranceCutter::Step heard = cutter_.hear(step);
    if (heard != UtteranceCutter::Step::quiet && !utteranceStart_) utteranceStart_ = sinceEnd_;
    sinceEnd_ += step.size();
    if (heard == UtteranceCutter::Step::ended) {
      over_ = true;
      return at + step.size();
    }
  }
  return pcm.size();
}

bool WhisperDecoder::read(const Listener& listener, std::span<const int16_t> heard,
                          const std::stop_token& cancel) {
  // The utterance, and the quiet just before it: the start of a word is
  // quieter than its middle.
  const size_t start = utteranceStart_.value_or(0);
  const size_t from = std::min(heard.size(), start - std::min(start, UtteranceCutter::kLeadIn));
  sinceEnd_ = 0;
  utteranceStart_.reset();
  over_ = false;
  std::vector<float> samples(heard.size() - from);
  std::transform(heard.begin() + static_cast<long>(from), heard.end(), samples.begin(),
                 [](int16_t s) { return static_cast<float>(s) / 32768.0f; });
  TranscribeOptions options;
  options.language = language_;
  options.cancelled = [cancel] { return cancel.stop_requested(); };
  std::string text = transcribe(*model_, samples, options);
  if (cancel.stop_requested()) return true;
  listener.utteranceEnd(std::string(text::trim(text)));
  return true;
}

bool WhisperDecoder::endUtterance(const Listener& listener, std::span<const int16_t> heard,
                                  std::stop_token cancel) {
  return read(listener, heard, cancel);
}

bool WhisperDecoder::finish(const Listener& listener, std::span<const int16_t> heard,
                            std::stop_token cancel) {
  if (!utteranceStart_) return true;
  return read(listener, heard, cancel);
}

bool WhisperDecoder::speechAfterUtterance(std::span<const int16_t> rest) {
  return cutter_.speechIn(rest);
}

bool WhisperDecoder::restart() {
  cutter_.reset();
  sinceEnd_ = 0;
  utteranceStart_.reset();
  over_ = false;
  return true;
}

}  // namespace velmora::whisper
