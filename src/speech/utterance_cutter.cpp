#include "speech/utterance_cutter.h"

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

constexpr size_t kEndingSilence = 16000 * 6 / 10;
// Quieter than this is never speech: -50 dBFS, as mean square of samples.
constexpr double kFloor = 32768.0 * 32768.0 * 1e-5;
// Speech is this much louder than the room: 10 dB.
constexpr double kAboveRoom = 10.0;

double meanSquare(std::span<const int16_t> step) {
  if (step.empty()) return 0;
  double sum = 0;
  for (int16_t s : step) sum += static_cast<double>(s) * s;
  return sum / static_cast<double>(step.size());
}

}  // namespace

// The room is judged over this many steps: 3 s.
constexpr size_t kRoomSteps = 150;

bool UtteranceCutter::loud(double level) const {
  return level > kFloor && level > room_ * kAboveRoom;
}

UtteranceCutter::Step UtteranceCutter::hear(std::span<const int16_t> step) {
  const double level = meanSquare(step);
  if (levels_.size() < kRoomSteps) {
    levels_.push_back(level);
  } else {
    levels_[next_] = level;
    next_ = (next_ + 1) % kRoomSteps;
  }
  // Until a tenth of the span is heard, the room is not known, and speech
  // from the first step on must not be taken for it: only the floor counts.
  if (levels_.size() >= kRoomSteps / 10) {
    std::vector<double> sorted = levels_;
    auto tenth = sorted.begin() + static_cast<long>(sorted.size() / 10);
    std::nth_element(sorted.begin(), tenth, sorted.end());
    room_ = *tenth;
  }
  const bool speech = loud(level);
  lastLoud_ = speech;
  if (inUtterance_ == 0) {
    if (!speech) return Step::quiet;
    inUtterance_ = step.size();
    sinceSpeech_ = 0;
    return Step::speech;
  }
  inUtterance_ += step.size();
  sinceSpeech_ = speech ? 0 : sinceSpeech_ + step.size();
  if (sinceSpeech_ >= kEndingSilence || inUtterance_ >= kLongest) {
    inUtterance_ = 0;
    sinceSpeech_ = 0;
    return Step::ended;
  }
  return Step::speech;
}

bool UtteranceCutter::speechIn(std::span<const int16_t> audio) const {
  for (size_t at = 0; at < audio.size(); at += 320) {
    if (loud(meanSquare(audio.subspan(at, std::min<size_t>(320, audio.size() - at))))) return true;
  }
  return false;
}

}  // namespace velmora
