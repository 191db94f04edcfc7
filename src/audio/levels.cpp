/*
 * Sums the squares of each channel in one pass over the interleaved samples, then turns each mean
 * into decibels.
 */
#include "audio/levels.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::vector<float> channelLevels(const AudioBuffer& buffer) {
  std::vector<float> levels(buffer.channels, kLevelFloor);
  const uint32_t frames = buffer.frames();
  // Leaves every channel at the floor and keeps the division by `frames` below from dividing by
  // zero.
  if (frames == 0) return levels;
  std::vector<double> sums(buffer.channels, 0.0);
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (uint32_t c = 0; c < buffer.channels; ++c) {
      double s = buffer.samples[frame * buffer.channels + c];
      sums[c] += s * s;
    }
  }
  for (uint32_t c = 0; c < buffer.channels; ++c) {
    // A steady 0.5 gives 0.25, about -6 dB; zero or NaN fails the next test and keeps the floor.
    double meanSquare = sums[c] / frames;
    // 10·log10 of the mean square is 20·log10 of the RMS.
    if (meanSquare > 0) {
      levels[c] =
          std::clamp(static_cast<float>(10 * std::log10(meanSquare)), kLevelFloor, kLevelCeiling);
    }
  }
  return levels;
}

}  // namespace velmora
