#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "audio/levels.h"
#include "capture/capture.h"

namespace velmora {

class AudioRecorder;
class RecognitionRequest;

// The one consumer of captured audio: each buffer goes to the recognizer,
// then to the recorder, then into the level meter.
class AudioSink final : public CaptureDelegate {
 public:
  // `recorder` may be null (no recording asked for).
  AudioSink(RecognitionRequest& request, AudioRecorder* recorder);

  void captureOutput(const AudioBuffer& buffer, std::span<const float> channelLevels) override;

  // The buffers counted since the start and the loudest level since the
  // previous call; resets the loudest level to the floor.
  std::pair<int64_t, float> sample();

 private:
  RecognitionRequest& request_;
  AudioRecorder* const recorder_;

  std::mutex lock_;  // guards the two meter figures only
  int64_t buffers_ = 0;
  float loudest_ = kLevelFloor;
};

// The debug meter's line for one tick, with its line feed.
std::string meterLine(int64_t buffers, float loudest);

}  // namespace velmora
