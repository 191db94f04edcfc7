#include "speech/pocketsphinx/stream_decoder.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace velmora {
namespace {

constexpr size_t kRate = 16000;
// Decoded per step: a changed hypothesis and the end of an utterance are
// seen at most 20 ms after their audio, however much is queued at once.
constexpr size_t kStepSamples = kRate / 50;
// Steps of speech between two updates of the cepstral mean.
constexpr int64_t kMeanUpdateSteps = 20;

std::string hypothesisOf(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

}  // namespace

StreamDecoder::StreamDecoder(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {
  ps_start_utt(decoder_->get());
}

bool StreamDecoder::decode(std::span<const int16_t> pcm, const Listener& listener) {
  ps_decoder_t* decoder = decoder_->get();
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    if (ps_process_raw(decoder, step.data(), step.size(), FALSE, FALSE) < 0) return false;
    if (ps_get_in_speech(decoder)) {
      inUtterance_ = true;
      if (++speechSteps_ % kMeanUpdateSteps == 0) decoder_->updateCepstralMean();
      if (!listener.hypothesis) continue;
      std::string hypothesis = hypothesisOf(decoder);
      if (hypothesis == lastHypothesis_) continue;
      lastHypothesis_ = hypothesis;
      listener.hypothesis(hypothesis);
    } else if (inUtterance_) {
      // Silence after speech: the utterance is over.
      listener.utteranceEnd(endUtterance());
      ps_start_utt(decoder);
    }
  }
  return true;
}

std::string StreamDecoder::endUtterance() {
  ps_end_utt(decoder_->get());
  inUtterance_ = false;
  lastHypothesis_.clear();
  return hypothesisOf(decoder_->get());
}

std::optional<std::string> StreamDecoder::finish() {
  if (!inUtterance_) {
    ps_end_utt(decoder_->get());
    return std::nullopt;
  }
  return endUtterance();
}

double StreamDecoder::speechSeconds() const {
  return static_cast<double>(speechSteps_) * kStepSamples / kRate;
}

}  // namespace velmora
