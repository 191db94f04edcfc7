#include "support/made_sounds.h"

#include <cmath>

namespace velmora::testing {

std::vector<int16_t> madeSound(const std::vector<MadeRun>& runs) {
  constexpr double kRate = 16000;
  std::vector<int16_t> out;
  uint32_t noise = 1;
  double phase = 0;
  for (const MadeRun& run : runs) {
    const auto count = static_cast<size_t>(run.seconds * kRate);
    for (size_t i = 0; i < count; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double hiss = static_cast<double>(noise >> 24) - 128;  // about -50 dBFS
      const double t = static_cast<double>(out.size()) / kRate;
      const double pitch = run.kind == Made::note ? 196 : 200 + 50 * std::sin(2 * M_PI * 3 * t);
      phase += 2 * M_PI * pitch / kRate;
      const double tone = 10000 * std::sin(phase);
      const bool voiced = run.kind == Made::voice || run.kind == Made::note;
      out.push_back(static_cast<int16_t>(voiced                    ? tone
                                         : run.kind == Made::noise ? 60 * hiss
                                                                   : hiss));
    }
  }
  return out;
}

}  // namespace velmora::testing
