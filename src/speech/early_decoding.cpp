#include "speech/early_decoding.h"

namespace velmora {

EarlyDecoding::EarlyDecoding(UtteranceDecoder& live) : live_(live) {
  keep_.hypothesis = [this](const std::string& words) { found_.push_back({false, words}); };
  keep_.utteranceEnd = [this](const std::string& words) { found_.push_back({true, words}); };
}

bool EarlyDecoding::canStep(bool noisy, std::span<const int16_t> held) const {
  return guess_.value_or(noisy) == noisy && held.size() >= decoded_ + kStepSamples;
}

bool EarlyDecoding::step(bool noisy, std::span<const int16_t> held) {
  if (!guess_) {
    guess_ = noisy;
    live_.startOn(noisy);
  }
  std::optional<size_t> taken =
      live_.decodeToUtteranceEnd(held.subspan(decoded_, kStepSamples), keep_);
  if (!taken) return false;
  decoded_ += *taken;
  // Its second pass runs here: the verdict waits for it at most that long.
  return !live_.over() || live_.endUtterance(keep_, {}, {});
}

std::optional<size_t> EarlyDecoding::decided(bool noisy,
                                             const UtteranceDecoder::Listener& listener) {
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
  if (guess_ && !live_.restart()) return std::nullopt;
  live_.startOn(noisy);
  return 0;
}

}  // namespace velmora
