#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/noise_judge.h"

namespace webrtc {
class AudioProcessing;
}

namespace velmora {

// Cleans up noisy 16 kHz speech before recognition: WebRTC's high-pass
// filter, noise suppression and adaptive digital gain, in 10 ms frames.
//
// On clean input it would change what the recognizer hears for nothing,
// so whether it is on is decided once a run, from its first two seconds
// (a NoiseJudge), or sooner, from one second on, once the input is
// clearly clean, and held: a switch within a run upsets the decoder's
// running mean. The audio is held back until then and goes out processed
// or not like the rest. With a microphone, part of it passes while the model
// loads; the rest delays the first words.
class SpeechFrontEnd {
 public:
  SpeechFrontEnd();
  ~SpeechFrontEnd();
  SpeechFrontEnd(const SpeechFrontEnd&) = delete;
  SpeechFrontEnd& operator=(const SpeechFrontEnd&) = delete;

  // Replaces `pcm` with what comes out for it (possibly nothing yet).
  void process(std::vector<int16_t>& pcm);

  // Appends all that is held back.
  void flush(std::vector<int16_t>& pcm);

  // Whether it is on; nothing while it is still deciding.
  std::optional<bool> on() const { return on_; }

  // While it decides: whether it would be on if it decided now, and what
  // it holds as it would give it out if it decided `on`.
  bool leaningOn() const { return !on_ && judge_.noisy(); }
  std::span<const int16_t> held(bool on) const { return on ? processed_ : pending_; }

 private:
  void decide(std::vector<int16_t>& out);

  std::unique_ptr<webrtc::AudioProcessing> processing_;
  NoiseJudge judge_;
  std::optional<bool> on_;          // nothing while deciding
  std::vector<int16_t> pending_;    // less than a frame, or all while undecided
  std::vector<int16_t> processed_;  // the processed frames while undecided
};

}  // namespace velmora
