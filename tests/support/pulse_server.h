#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora::testing {

// The private server that scripts/pulse-server starts around the tests:
// the paths of its pipe sources, or empty when the tests run without it.
inline std::string pipeSource16k() {
  const char* p = std::getenv("VELMORA_TEST_MIC16");
  return p ? p : "";
}
inline std::string pipeSource48k() {
  const char* p = std::getenv("VELMORA_TEST_MIC48");
  return p ? p : "";
}
inline std::string lockedServer() {
  const char* p = std::getenv("VELMORA_TEST_LOCKED_SERVER");
  return p ? p : "";
}

// Writes signed 16-bit samples into a pipe source, as a microphone would
// hear them.
void feedPipe(const std::string& pipe, const std::vector<int16_t>& samples);

// The samples of a headerless 16 kHz mono 16-bit recording.
std::vector<int16_t> readRaw(const std::string& path);

}  // namespace velmora::testing

#define VELMORA_NEEDS_PULSE_SERVER()               \
  if (::velmora::testing::pipeSource16k().empty()) \
  GTEST_SKIP() << "needs the private audio server: scripts/pulse-server run -- ..."
