/*
 * Counts each frame's level in a histogram and reads the verdicts from its percentiles, so memory
 * stays fixed however long the audio runs. Until a frame is heard, both verdicts are false.
 */
#include "audio/noise_judge.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr double kCleanSpreadDb = 30;
constexpr double kClearlyCleanSpreadDb = kCleanSpreadDb + 6;
// Less than this and nobody has spoken yet.
constexpr double kSpeechSpreadDb = 12;
constexpr double kNoisyFloorDbfs = -55;

}  // namespace

void NoiseJudge::hear(std::span<const int16_t> frame) {
  if (frame.empty()) return;
  double energy = 0;
  for (int16_t sample : frame) energy += static_cast<double>(sample) * sample;
  energy /= static_cast<double>(frame.size()) * 32768.0 * 32768.0;
  // Near silence takes -100, bin 0, avoiding the log of zero; a mean square of 0.25 is about -6
  // dB, bin 94.
  double db = energy > 1e-10 ? 10 * std::log10(energy) : -100;
  histogram_[static_cast<size_t>(std::clamp(std::lround(db + 100), 0L, 100L))]++;
  ++frames_;
}

// Walks up from the quietest bin until the count passes the rank: of 200 frames, 0.02 gives rank
// 4, the fifth quietest.
double NoiseJudge::percentile(double fraction) const {
  auto rank = static_cast<uint32_t>(fraction * frames_);
  uint32_t seen = 0;
  for (size_t bin = 0; bin < histogram_.size(); ++bin) {
    seen += histogram_[bin];
    if (seen > rank) return static_cast<double>(bin) - 100;
  }
  return 0;
}

double NoiseJudge::spread() const { return percentile(0.9) - percentile(0.02); }

bool NoiseJudge::noisy() const {
  if (frames_ == 0) return false;
  const double spreadDb = spread();
  // Under 12 dB of spread, a floor of -50 is noisy and -60 is not.
  if (spreadDb < kSpeechSpreadDb) return percentile(0.02) > kNoisyFloorDbfs;
  return spreadDb < kCleanSpreadDb;
}

bool NoiseJudge::clearlyClean() const { return frames_ > 0 && spread() >= kClearlyCleanSpreadDb; }

}  // namespace velmora
