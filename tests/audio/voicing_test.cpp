#include "audio/voicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora {
namespace {

// 20 ms at 16 kHz of a voice-like sound: a fundamental and its harmonics
// falling off, as vowels have them; or of a pure tone; or of noise.
std::vector<int16_t> harmonics(double pitch, int count) {
  std::vector<int16_t> step(320);
  for (size_t i = 0; i < step.size(); ++i) {
    double v = 0;
    for (int h = 1; h <= count; ++h) v += std::sin(2 * M_PI * pitch * h * i / 16000.0) / h;
    step[i] = static_cast<int16_t>(8000 * v);
  }
  return step;
}

std::vector<int16_t> noise(bool brown) {
  std::vector<int16_t> step(320);
  uint32_t state = 12345;
  double level = 0;
  for (auto& s : step) {
    state = state * 1664525u + 1013904223u;
    const double white = static_cast<double>(state >> 16) / 32768.0 - 1;
    level = brown ? 0.98 * level + white : white;
    s = static_cast<int16_t>(4000 * level);
  }
  return step;
}

// Voices from low to high are voiced; a beep, hiss and rumble are not.
TEST(Voicing, TellsAVoiceFromABeepOrNoise) {
  struct Case {
    const char* what;
    std::vector<int16_t> step;
    bool voiced;
  };
  const Case cases[] = {
      {"a low man's voice reading, 72 Hz", harmonics(72, 8), true},
      {"a low voice, 85 Hz", harmonics(85, 8), true},
      {"a man's voice, 120 Hz", harmonics(120, 8), true},
      {"a high voice, 300 Hz", harmonics(300, 5), true},
      {"a 1 kHz beep", harmonics(1000, 1), false},
      {"white noise", noise(false), false},
      {"brown noise", noise(true), false},
      {"silence", std::vector<int16_t>(320, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isVoiced(c.step), c.voiced) << c.what;
}

}  // namespace
}  // namespace velmora
