#pragma once

#include <string>
#include <vector>

#include "audio/audio_buffer.h"

namespace velmora::testing {

inline const std::string kTestData = "/usr/share/pocketsphinx/test/data";
inline const std::string kGoForward = kTestData + "/goforward.raw";

// The recordings of the test data's librivox/ folder with what the engine
// is expected to hear, by name.
std::vector<std::string> librivoxRecordings();

// A sound file (or a headerless 16 kHz mono 16-bit .raw) cut into buffers
// of `frames` frames.
std::vector<AudioBuffer> loadBuffers(const std::string& path, size_t frames = 320);

}  // namespace velmora::testing
