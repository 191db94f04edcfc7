/*
 * Feeds a table of sample buffers to channelLevels and checks each channel's level in decibels,
 * which must be finite whatever the input: silence and NaN sit at -160, infinity at 160.
 */
#include "audio/levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

TEST(Levels, AveragePowerPerChannelWithinFloorAndCeiling) {
  const float inf = std::numeric_limits<float>::infinity();
  // Samples are interleaved: the stereo row gives its first channel 0.5 and -0.5, a mean square of
  // 0.25, and 10 * log10(0.25) = -6.0206.
  struct Case {
    const char* name;
    uint32_t channels;
    std::vector<float> samples;
    std::vector<float> levels;
  } cases[] = {
      {"silence", 1, {0, 0, 0, 0}, {-160.0f}},
      {"no_frames", 2, {}, {-160.0f, -160.0f}},
      {"full_scale", 1, {1, -1, 1, -1}, {0.0f}},
      {"stereo_half_and_tenth", 2, {0.5f, 0.1f, -0.5f, -0.1f}, {-6.0206f, -20.0f}},
      {"too_quiet", 1, {1e-20f}, {-160.0f}},
      {"infinite", 1, {inf, 0}, {160.0f}},
      {"huge", 1, {3e30f}, {160.0f}},
      {"not_a_number", 1, {std::nanf(""), 0.5f}, {-160.0f}},
  };
  for (const auto& c : cases) {
    auto levels = channelLevels(AudioBuffer{48000, c.channels, c.samples});
    ASSERT_EQ(levels.size(), c.levels.size()) << c.name;
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_TRUE(std::isfinite(levels[i])) << c.name;
      EXPECT_NEAR(levels[i], c.levels[i], 0.001) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmora
