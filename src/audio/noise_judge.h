#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmora {

// Tells noisy input from clean, from the levels of the 10 ms frames of
// 16-bit audio heard so far.
//
// The measure is the spread between loud frames (the 90th percentile:
// speech) and the quietest (the 2nd: the floor between words). Steady
// noise raises the floor towards the speech: over the first two seconds,
// pink noise at 16 dB SNR gives 25-28 dB, recordings of a quiet room
// 31-39 dB, a close microphone in silence 80 dB. Before anyone speaks
// there is no spread to speak of; the floor's own level decides then.
class NoiseJudge {
 public:
  void hear(std::span<const int16_t> frame);
  bool noisy() const;
  // Whether speech already stands so far above the floor that more audio
  // could hardly make the input noisy: 6 dB past the line between the two.
  bool clearlyClean() const;
  uint32_t frames() const { return frames_; }

 private:
  // Frame levels in 1 dB steps, from -100 dBFS to 0.
  std::array<uint32_t, 101> histogram_{};
  uint32_t frames_ = 0;

  double percentile(double fraction) const;
  double spread() const;
};

}  // namespace velmora
