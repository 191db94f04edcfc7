#include "speech/voice_evidence.h"

#include <cmath>

#include "audio/voicing.h"

namespace velmora {

bool VoiceEvidence::hear(std::span<const int16_t> step, bool loud) {
  if (loud) ++loudSteps_;
  const std::optional<double> period = loud ? voicedPeriod(step) : std::nullopt;
  if (!period) {
    lastPeriod_ = 0;
    return false;
  }
  voiced_ += step.size();
  ++voicedSteps_;
  if (lastPeriod_ > 0 && std::fabs(*period - lastPeriod_) < 0.005 * lastPeriod_) ++held_;
  lastPeriod_ = *period;
  return true;
}

}  // namespace velmora
