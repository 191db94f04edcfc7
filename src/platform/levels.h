#pragma once

#include <vector>

#include "platform/audio_buffer.h"

namespace velmora {

// The average power of each channel of `buffer` in dB: 20·log10 of the
// RMS, with the floor at -160 dB (also for silence).
std::vector<float> channelLevels(const AudioBuffer& buffer);

}  // namespace velmora
