#include "speech/pocketsphinx/sphinx_stream.h"

#include <pocketsphinx.h>

#include <algorithm>

namespace velmora::sphinx {
namespace {

// Speech between two updates of the cepstral mean: 0.4 s.
constexpr int64_t kMeanUpdateSamples = kSpeechSampleRate * 2 / 5;

// Less speech than this teaches too little to keep for the next run.
constexpr double kSpeechToLearnFrom = 3.0;

std::string hypothesisOf(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

}  // namespace

SphinxStream::SphinxStream(std::unique_ptr<Decoder> decoder, std::optional<CepstralPrior> prior,
                           std::optional<CepstralPrior> denoisedPrior)
    : decoder_(std::move(decoder)),
      prior_(std::move(prior)),
      denoisedPrior_(std::move(denoisedPrior)),
      cleanMean_(decoder_->cepstralMean()),
      denoisedMean_(denoisedPrior_ ? denoisedPrior_->load(decoder_->cepstralSize()) : std::nullopt),
      lookahead_(decoder_->get()) {}

void SphinxStream::startOn(bool denoised) {
  const std::vector<float>& mean = denoised && denoisedMean_ ? *denoisedMean_ : cleanMean_;
  decoder_->setCepstralMean(mean, kStartWeightFrames);
}

UtteranceDecoder::Lesson SphinxStream::lesson() const {
  if (speechSeconds() < kSpeechToLearnFrom || (!prior_ && !denoisedPrior_)) return {};
  return [mean = decoder_->cepstralMean(), prior = prior_,
          denoisedPrior = denoisedPrior_](bool denoised) {
    const std::optional<CepstralPrior>& kept = denoised ? denoisedPrior : prior;
    if (kept) kept->store(mean);
  };
}

bool SphinxStream::decode(std::span<const int16_t> pcm, const Listener& listener) {
  while (!pcm.empty()) {
    std::optional<size_t> taken = decodeToUtteranceEnd(pcm, listener);
    if (!taken) return false;
    pcm = pcm.subspan(*taken);
    if (over_ && !endUtterance(listener)) return false;
  }
  return true;
}

std::optional<size_t> SphinxStream::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                         const Listener& listener) {
  ps_decoder_t* decoder = decoder_->get();
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    if (!started_) {
      if (ps_start_utt(decoder) < 0) return std::nullopt;
      started_ = true;
    }
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    if (ps_process_raw(decoder, step.data(), step.size(), FALSE, FALSE) < 0) return std::nullopt;
    if (!lookaheadAhead_) lookahead_.hear(step);
    if (ps_get_in_speech(decoder)) {
      inUtterance_ = true;
      // Counted in samples: the pieces given may be shorter than a step.
      int64_t before = speechSamples_;
      speechSamples_ += static_cast<int64_t>(step.size());
      if (speechSamples_ / kMeanUpdateSamples != before / kMeanUpdateSamples) {
        decoder_->updateCepstralMean();
      }
      if (!listener.hypothesis) continue;
      std::string hypothesis = hypothesisOf(decoder);
      if (hypothesis == lastHypothesis_) continue;
      lastHypothesis_ = hypothesis;
      listener.hypothesis(hypothesis);
    } else if (inUtterance_) {
      // Silence after speech: the utterance is over. The decoder's front
      // end starts afresh from here, once the utterance is ended.
      over_ = true;
      if (!lookaheadAhead_) lookahead_.restart();
      return at + step.size();
    }
  }
  return pcm.size();
}

bool SphinxStream::endUtterance(const Listener& listener, std::span<const int16_t> /*heard*/,
                                std::stop_token /*cancel*/) {
  // Ended before the voice detector heard its end: its twin forgets the
  // utterance here too, as the decoder's own does at the next start.
  if (!over_ && !lookaheadAhead_) lookahead_.restart();
  started_ = false;
  inUtterance_ = false;
  over_ = false;
  lastHypothesis_.clear();
  if (ps_end_utt(decoder_->get()) < 0) return false;
  listener.utteranceEnd(hypothesisOf(decoder_->get()));
  return true;
}

bool SphinxStream::speechAfterUtterance(std::span<const int16_t> rest) {
  if (lookaheadAhead_ || !lookahead_.usable()) return true;
  lookaheadAhead_ = true;
  return lookahead_.hear(rest);
}

bool SphinxStream::restart() {
  ps_decoder_t* decoder = decoder_->get();
  // The library cannot drop an utterance, only end it.
  if (started_ && ps_end_utt(decoder) < 0) return false;
  started_ = false;
  inUtterance_ = false;
  over_ = false;
  lastHypothesis_.clear();
  speechSamples_ = 0;
  // The front end's estimate of the noise goes too.
  if (ps_start_stream(decoder) < 0) return false;
  lookahead_.restartStream();
  lookaheadAhead_ = false;
  return true;
}

bool SphinxStream::finish(const Listener& listener, std::span<const int16_t> heard,
                          std::stop_token cancel) {
  if (inUtterance_) return endUtterance(listener, heard, std::move(cancel));
  if (!started_) return true;
  started_ = false;
  return ps_end_utt(decoder_->get()) >= 0;
}

std::optional<std::string> SphinxStream::openWords() const {
  if (!inUtterance_) return std::nullopt;
  return hypothesisOf(decoder_->get());
}

double SphinxStream::speechSeconds() const {
  return static_cast<double>(speechSamples_) / kSpeechSampleRate;
}

}  // namespace velmora::sphinx
