#include "speech/pocketsphinx/stream_decoder.h"

#include <sphinxbase/err.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <mutex>

namespace velmora {
namespace {

constexpr size_t kRate = 16000;
// Decoded per step: a changed hypothesis and the end of an utterance are
// seen at most 20 ms after their audio, however much is queued at once.
constexpr size_t kStepSamples = kRate / 50;
// Audio kept from before the speech starts, so that decoding the utterance
// again sees its onset: the voice detector's own lead-in is shorter.
constexpr size_t kLeadInSamples = kRate / 2;

std::string hypothesisOf(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

}  // namespace

std::unique_ptr<Decoder> Decoder::load(const SpeechModel& model) {
  // The library's log is process-wide state that ps_init may reopen: it is
  // switched off once, and decoders are made one at a time.
  static std::mutex loading;
  static std::once_flag silenced;
  std::lock_guard lock(loading);
  std::call_once(silenced, [] { err_set_logfp(nullptr); });
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-lm", model.languageModel.c_str(), "-dict",
                                 model.dictionary.c_str(), nullptr);
  if (!config) return nullptr;
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);
  if (!decoder) return nullptr;
  return std::unique_ptr<Decoder>(new Decoder(decoder));
}

Decoder::~Decoder() { ps_free(decoder_); }

std::string Decoder::decodeWhole(const std::vector<int16_t>& pcm) {
  ps_start_utt(decoder_);
  ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE);
  ps_end_utt(decoder_);
  return hypothesisOf(decoder_);
}

StreamDecoder::StreamDecoder(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {
  ps_start_utt(decoder_->get());
}

bool StreamDecoder::decode(std::span<const int16_t> pcm, const Listener& listener) {
  ps_decoder_t* decoder = decoder_->get();
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    if (ps_process_raw(decoder, step.data(), step.size(), FALSE, FALSE) < 0) return false;
    audio_.insert(audio_.end(), step.begin(), step.end());
    if (ps_get_in_speech(decoder)) {
      inUtterance_ = true;
      if (!listener.hypothesis) continue;
      std::string hypothesis = hypothesisOf(decoder);
      if (hypothesis == lastHypothesis_) continue;
      lastHypothesis_ = hypothesis;
      listener.hypothesis(hypothesis);
    } else if (inUtterance_) {
      // Silence after speech: the utterance is over.
      listener.utteranceEnd(endUtterance());
      ps_start_utt(decoder);
    } else if (audio_.size() > kLeadInSamples) {
      audio_.erase(audio_.begin(), audio_.end() - kLeadInSamples);
    }
  }
  return true;
}

Utterance StreamDecoder::endUtterance() {
  ps_end_utt(decoder_->get());
  Utterance utterance{hypothesisOf(decoder_->get()), std::move(audio_)};
  audio_.clear();
  inUtterance_ = false;
  lastHypothesis_.clear();
  return utterance;
}

std::optional<Utterance> StreamDecoder::finish() {
  if (!inUtterance_) {
    ps_end_utt(decoder_->get());
    return std::nullopt;
  }
  return endUtterance();
}

}  // namespace velmora
