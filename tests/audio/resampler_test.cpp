#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// What the recognizer hears must not change from one run to the next:
// the same words for the same audio, in use and in measurements.
TEST(Resampler, SameAudioGivesTheSameSamples) {
  for (double rate : {48000.0, 44100.0, 16000.0}) {
    std::vector<float> in(static_cast<size_t>(rate / 2));
    for (size_t i = 0; i < in.size(); ++i) {
      // Quiet enough that rounding to 16 bits is where runs could differ.
      in[i] = 0.001f * std::sin(static_cast<float>(i) * 0.05f) + 0.0003f * std::sin(i * 0.7f);
    }
    std::vector<int16_t> outputs[2];
    for (auto& out : outputs) {
      Resampler resampler(16000);
      for (size_t at = 0; at < in.size(); at += 960) {
        ASSERT_TRUE(resampler.convert(
            rate, std::span(in).subspan(at, std::min<size_t>(960, in.size() - at)), out));
      }
      resampler.flush(out);
    }
    EXPECT_NEAR(static_cast<double>(outputs[0].size()), 8000.0, 1.0) << rate;
    EXPECT_TRUE(outputs[0] == outputs[1]) << rate;
  }
}

}  // namespace
}  // namespace velmora
