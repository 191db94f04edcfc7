#include "speech/early_decoding.h"

namespace velmora {

EarlyDecoding::EarlyDecoding(UtteranceDecoder& live) : live_(live) {
  keep_.hypothesis = [this](const std::string& words) {
    // Once an utterance has ended, what follows it waits with it.
    if (found_.empty() && shown_ && shown_->hypothesis) {
      shown_->hypothesis(words);
    } else {
      found_.push_back({false, words});
    }
  };
  keep_.utteranceEnd = [this](const std::string& words) { found_.push_back({true, words}); };
}

bool EarlyDecoding::canStep(bool noisy, std::span<const int16_t> held) const {
  if (guess_.value_or(noisy) != noisy) return guesses_ < kGuesses && held.size() >= kStepSamples;
  return held.size() >= decoded_ + kStepSamples;
}

bool EarlyDecoding::step(bool noisy, std::span<const int16_t> held,
                         const UtteranceDecoder::Listener& shown) {
  if (guess_ != noisy) {
    if (guess_) {
      // What was shown on the other guess, the new one's words revise.
      if (!live_.restart()) return false;
      found_.clear();
      decoded_ = 0;
    }
    guess_ = noisy;
    ++guesses_;
    live_.startOn(noisy);
  }
  shown_ = &shown;
  std::optional<size_t> taken =
      live_.decodeToUtteranceEnd(held.subspan(decoded_, kStepSamples), keep_);
  shown_ = nullptr;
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
