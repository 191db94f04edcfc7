#include "speech/pocketsphinx/early_decoding.h"

#include "speech/pocketsphinx/model_loader.h"

namespace velmora {

EarlyDecoding::EarlyDecoding(StreamDecoder& live)
    : live_(live), startMean_(live.decoder().cepstralMean()) {
  keep_.hypothesis = [this](const std::string& words) { found_.push_back({false, words}); };
  keep_.utteranceEnd = [this](const std::string& words) { found_.push_back({true, words}); };
}

void EarlyDecoding::hear(std::span<const int16_t> pcm) {
  heard_.insert(heard_.end(), pcm.begin(), pcm.end());
}

bool EarlyDecoding::behind() const { return heard_.size() - decoded_ >= kStepSamples; }

bool EarlyDecoding::step() {
  const auto pcm = std::span(heard_).subspan(decoded_, kStepSamples);
  std::optional<size_t> taken = live_.decodeToUtteranceEnd(pcm, keep_);
  if (!taken) return false;
  decoded_ += *taken;
  // Its second pass runs here: the verdict waits for it at most that long.
  return !live_.over() || live_.endUtterance(keep_);
}

std::optional<size_t> EarlyDecoding::decided(bool noisy, const StreamDecoder::Listener& listener) {
  if (noisy) {
    if (!live_.restart()) return std::nullopt;
    live_.decoder().setCepstralMean(startMean_, kStartWeightFrames);
    return 0;
  }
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

}  // namespace velmora
