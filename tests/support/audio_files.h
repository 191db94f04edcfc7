#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_buffer.h"

namespace velmora::testing {

inline const std::string kTestData = "/usr/share/pocketsphinx/test/data";
inline const std::string kGoForward = kTestData + "/goforward.raw";

// Sanitizer builds run several times slower: tests that race the final
// wait give the model more time to load.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSlowBuild = true;
#else
inline constexpr bool kSlowBuild = false;
#endif

// goforward.raw as a WAV file in `dir`, after `leadSeconds` of silence.
std::string goForwardWav(const std::string& dir, double leadSeconds = 0);

// Every librivox recording in one WAV file in `dir`, 24 s long: a run on
// it lasts long enough for anything a test waits for.
std::string longRecording(const std::string& dir);

// The recordings of the test data's librivox/ folder with what the engine
// is expected to hear, by name.
std::vector<std::string> librivoxRecordings();

// A sound file (or a headerless 16 kHz mono 16-bit .raw) cut into buffers
// of `frames` frames.
std::vector<AudioBuffer> loadBuffers(const std::string& path, size_t frames = 320);

// The same buffers handed to `take` one by one as they are read, as a
// microphone hands them over: none is kept here.
void readBuffers(const std::string& path, size_t frames,
                 const std::function<void(AudioBuffer&&)>& take);

}  // namespace velmora::testing
