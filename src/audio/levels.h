#pragma once

#include <vector>

#include "audio/audio_buffer.h"

namespace velmora {

// The floor of every level, in dB, and the ceiling that keeps the level of
// infinite samples a number.
inline constexpr float kLevelFloor = -160.0f;
inline constexpr float kLevelCeiling = 160.0f;

// The average power of each channel of `buffer` in dB: 20·log10 of the
// RMS, between -160 dB (also for silence) and +160 dB.
std::vector<float> channelLevels(const AudioBuffer& buffer);

}  // namespace velmora
