/*
 * Decodes held audio step by step ahead of the verdict, collecting hypotheses and utterance ends
 * in found_. The first step fixes the guess and the starting mean; decided() then replays the
 * findings in order or starts over.
 */
#include "speech/pocketsphinx/early_decoding.h"

#include "speech/pocketsphinx/model_loader.h"

namespace velmora {

EarlyDecoding::EarlyDecoding(StreamDecoder& live, std::optional<std::vector<float>> denoisedMean)
    : live_(live),
      cleanMean_(live.decoder().cepstralMean()),
      denoisedMean_(std::move(denoisedMean)) {
  keep_.hypothesis = [this](const std::string& words) { found_.push_back({false, words}); };
  keep_.utteranceEnd = [this](const std::string& words) { found_.push_back({true, words}); };
}

void EarlyDecoding::startMean(bool noisy) {
  const std::vector<float>& mean = noisy && denoisedMean_ ? *denoisedMean_ : cleanMean_;
  live_.decoder().setCepstralMean(mean, kStartWeightFrames);
}

bool EarlyDecoding::canStep(bool noisy, std::span<const int16_t> held) const {
  // Before the first step either lean passes. With 320 samples a step and 640 decoded, held must
  // reach 960.
  return guess_.value_or(noisy) == noisy && held.size() >= decoded_ + kStepSamples;
}

bool EarlyDecoding::step(bool noisy, std::span<const int16_t> held) {
  if (!guess_) {
    guess_ = noisy;
    startMean(noisy);
  }
  std::optional<size_t> taken =
      live_.decodeToUtteranceEnd(held.subspan(decoded_, kStepSamples), keep_);
  if (!taken) return false;
  decoded_ += *taken;
  // Its second pass runs here: the verdict waits for it at most that long.
  return !live_.over() || live_.endUtterance(keep_);
}

std::optional<size_t> EarlyDecoding::decided(bool noisy, const StreamDecoder::Listener& listener) {
  // An empty guess_ equals neither true nor false, so a verdict before any step falls through.
  if (guess_ == noisy) {
    for (const Found& found : found_) {
      if (found.utteranceEnd) {
        listener.utteranceEnd(found.words);
      } else if (listener.hypothesis) {
        listener.hypothesis(found.words);
      }
    }
    found_.clear();
    return decoded_;
  }
  // With no guess nothing was read, so only the mean needs setting.
  if (guess_ && !live_.restart()) return std::nullopt;
  startMean(noisy);
  return 0;
}

}  // namespace velmora
