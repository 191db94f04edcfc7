#pragma once

#include <cstdint>
#include <vector>

namespace velmora::testing {

// 16 kHz audio described by runs: seconds of a loud tone whose pitch
// moves as a voice's does (150 to 250 Hz and back three times a second:
// voiced, and speech), of a held note (voiced, at one pitch: music), of
// loud noise (a breath, a fan: not voiced), or of quiet (a faint hiss,
// for the room).
enum class Made { quiet, voice, note, noise };
struct MadeRun {
  double seconds;
  Made kind;
};
std::vector<int16_t> madeSound(const std::vector<MadeRun>& runs);

}  // namespace velmora::testing
