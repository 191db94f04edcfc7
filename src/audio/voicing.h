#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmora {

// Whether a step of 16 kHz audio (20 ms or so) is voiced: periodic at a
// pitch a voice has (70 to 400 Hz), as a vowel is and breath, a click, a
// fan or a room are not. The measure is the highest peak of the step's
// normalised autocorrelation; a peak, not merely a high value, so that
// low-frequency noise, whose correlation only falls with the lag, does
// not count, and the first strong one, so that a beep, periodic at a
// pitch above a voice's, does not either. Over our recordings, single spoken words held
// 0.2 s or more of voiced steps; breathing 0.12 s in 30 s, beeps none.
bool isVoiced(std::span<const int16_t> step);

// The period of a voiced step in samples, to a fraction of one (the peak
// placed between its neighbouring lags); nothing when it is not voiced.
std::optional<double> voicedPeriod(std::span<const int16_t> step);

}  // namespace velmora
