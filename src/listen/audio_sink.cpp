/*
 * Passes each captured buffer on to recognition and the optional recorder, and keeps two meter
 * figures that `sample` reads from another thread.
 */
#include "listen/audio_sink.h"

#include <cstdio>

#include "audio/audio_recorder.h"
#include "audio/levels.h"
#include "speech/speech.h"

namespace velmora {

AudioSink::AudioSink(RecognitionRequest& request, AudioRecorder* recorder)
    : request_(request), recorder_(recorder) {}

void AudioSink::captureOutput(const AudioBuffer& buffer, std::span<const float> channelLevels) {
  request_.append(buffer);
  if (recorder_) recorder_->append(buffer);
  float level = channelLevels.empty() ? kLevelFloor : channelLevels.front();
  // Taken only after both appends, so a meter reading does not wait for them.
  std::lock_guard lock(lock_);
  ++buffers_;
  // `<=` on purpose: a NaN level compares false and never wins.
  if (loudest_ <= level) loudest_ = level;
}

std::pair<int64_t, float> AudioSink::sample() {
  std::lock_guard lock(lock_);
  auto figures = std::make_pair(buffers_, loudest_);
  // Only the level starts afresh; `buffers_` keeps counting, so a figure that stands still between
  // ticks means no audio arrived.
  loudest_ = kLevelFloor;
  return figures;
}

std::string meterLine(int64_t buffers, float loudest) {
  char line[96];
  std::snprintf(line, sizeof line, "buffers=%lld loudest=%.0fdB\n", static_cast<long long>(buffers),
                static_cast<double>(loudest));
  return line;
}

}  // namespace velmora
