#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

// Where utterances begin and end in 16 kHz audio, for an engine that reads
// each utterance whole: by the loudness of each 20 ms step against the
// room, the level that a tenth of the last 3 s stayed under (speech pauses
// between words; steady noise never does), so that steady noise is no
// speech. An utterance ends after 0.6 s without speech, or once it is as
// long as the model reads at once.
class UtteranceCutter {
 public:
  // The longest utterance, in samples: 28 s, inside a 30 s window with
  // room for the speech lead-in and the silence after it.
  static constexpr size_t kLongest = 28 * 16000;

  enum class Step {
    quiet,   // no utterance under way
    speech,  // inside an utterance
    ended,   // the utterance under way ended with this step
  };

  // Hears the next step (up to 20 ms).
  Step hear(std::span<const int16_t> step);

  // Whether the last step heard was loud enough for speech: a pause inside
  // an utterance is not.
  bool lastStepLoud() const { return lastLoud_; }

  // Whether `audio` holds a step that would start an utterance, judged
  // against the room heard so far; hears nothing.
  bool speechIn(std::span<const int16_t> audio) const;

  // Forgets everything heard, the room included.
  void reset() { *this = UtteranceCutter(); }

 private:
  bool loud(double level) const;

  std::vector<double> levels_;  // mean squares of the last steps, oldest first
  size_t next_ = 0;             // where the next level goes once it is full
  double room_ = 0;
  size_t inUtterance_ = 0;  // samples of the utterance under way, 0 when none
  size_t sinceSpeech_ = 0;  // samples since its last loud step
  bool lastLoud_ = false;
};

}  // namespace velmora
