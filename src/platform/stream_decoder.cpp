#include "platform/stream_decoder.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace velmora {
namespace {

constexpr size_t kRate = 16000;
// Decoded per step: a changed hypothesis and the end of an utterance are
// seen at most 20 ms after their audio, however much is queued at once.
constexpr size_t kStepSamples = kRate / 50;
// Audio kept before speech starts, for the second decoding: the voice
// detector's own lead-in is shorter.
constexpr size_t kLeadInSamples = kRate / 2;
// A stream that ends in the middle of a longer utterance keeps its live
// text: decoding it again (about a third of its length on this model) would
// hold the final result back too close to the host's final wait.
constexpr size_t kLongestRedecodeAtEnd = 6 * kRate;

std::string hypothesisOf(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

}  // namespace

std::unique_ptr<StreamDecoder> StreamDecoder::load(const SpeechModel& model) {
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-lm", model.languageModel.c_str(), "-dict",
                                 model.dictionary.c_str(), "-logfn", "/dev/null", nullptr);
  if (!config) return nullptr;
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);
  if (!decoder) return nullptr;
  std::unique_ptr<StreamDecoder> stream(new StreamDecoder(decoder));
  ps_start_utt(decoder);
  return stream;
}

StreamDecoder::StreamDecoder(ps_decoder_t* decoder) : decoder_(decoder) {}

StreamDecoder::~StreamDecoder() { ps_free(decoder_); }

bool StreamDecoder::decode(std::span<const int16_t> pcm, const Listener& listener) {
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    if (ps_process_raw(decoder_, step.data(), step.size(), FALSE, FALSE) < 0) return false;
    utterance_.insert(utterance_.end(), step.begin(), step.end());
    if (ps_get_in_speech(decoder_)) {
      inUtterance_ = true;
      if (!listener.hypothesis) continue;
      std::string hypothesis = hypothesisOf(decoder_);
      if (hypothesis == lastHypothesis_) continue;
      lastHypothesis_ = hypothesis;
      listener.hypothesis(hypothesis);
    } else if (inUtterance_) {
      // Silence after speech: the utterance is over.
      listener.utteranceEnd(endUtterance(true));
      ps_start_utt(decoder_);
    } else if (utterance_.size() > kLeadInSamples) {
      utterance_.erase(utterance_.begin(), utterance_.end() - kLeadInSamples);
    }
  }
  return true;
}

std::string StreamDecoder::endUtterance(bool redecode) {
  ps_end_utt(decoder_);
  std::string words = hypothesisOf(decoder_);
  if (redecode && !words.empty()) {
    ps_start_utt(decoder_);
    ps_process_raw(decoder_, utterance_.data(), utterance_.size(), FALSE, TRUE);
    ps_end_utt(decoder_);
    std::string whole = hypothesisOf(decoder_);
    if (!whole.empty()) words = whole;
  }
  inUtterance_ = false;
  lastHypothesis_.clear();
  utterance_.clear();
  return words;
}

std::string StreamDecoder::finish() {
  if (!inUtterance_) {
    ps_end_utt(decoder_);
    return {};
  }
  return endUtterance(utterance_.size() <= kLongestRedecodeAtEnd);
}

}  // namespace velmora
