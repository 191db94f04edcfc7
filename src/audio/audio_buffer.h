#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// One captured stretch of audio: interleaved 32-bit float samples, nominally
// in [-1, 1]. `frames()` is derived from the samples, so a buffer always
// holds exactly frames × channels samples.
struct AudioBuffer {
  double sampleRate = 0;
  uint32_t channels = 0;
  std::vector<float> samples;

  uint32_t frames() const {
    return channels == 0 ? 0 : static_cast<uint32_t>(samples.size() / channels);
  }
  // A buffer without a usable format: no rate or no channels.
  bool hasFormat() const { return sampleRate > 0 && channels > 0; }
};

}  // namespace velmora
