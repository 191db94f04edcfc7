#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct fe_s;
struct ps_decoder_s;

namespace velmora::sphinx {

// A second front end on the decoder's settings, heard the same samples as
// the decoder's own, so that its voice detector decides as the decoder's
// does. It can then hear audio ahead of the decoder, and say whether an
// utterance starts there, while the decoder is busy with another's second
// pass. Feature extraction is well under 1% of decoding.
class VoiceLookahead {
 public:
  explicit VoiceLookahead(ps_decoder_s* decoder);
  ~VoiceLookahead();
  VoiceLookahead(const VoiceLookahead&) = delete;
  VoiceLookahead& operator=(const VoiceLookahead&) = delete;

  // False when the library refused to make it: then it hears nothing and
  // never vouches for silence.
  bool usable() const { return frontEnd_ != nullptr; }

  // The decoder ends an utterance and starts the next, here: its front end
  // forgets the voice detector's state and what it held of a frame.
  void restart();
  // The decoder starts its stream afresh: the front end forgets the noise
  // it has heard as well.
  void restartStream();

  // Hears `pcm` in 20 ms steps, as the decoder does; whether the voice
  // detector was in speech after any of them.
  bool hear(std::span<const int16_t> pcm);

 private:
  fe_s* frontEnd_;
  std::vector<float> cepstra_;  // frames that nobody reads
  std::vector<float*> rows_;
};

}  // namespace velmora::sphinx
