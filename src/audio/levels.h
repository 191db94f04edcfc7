#pragma once

#include <vector>

#include "audio/audio_buffer.h"

namespace velmora {

// The floor of every level, in dB.
inline constexpr float kLevelFloor = -160.0f;

// The average power of each channel of `buffer` in dB: 20·log10 of the
// RMS, with the floor at -160 dB (also for silence).
std::vector<float> channelLevels(const AudioBuffer& buffer);

}  // namespace velmora
