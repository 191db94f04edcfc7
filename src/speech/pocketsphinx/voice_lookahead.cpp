#include "speech/pocketsphinx/voice_lookahead.h"

#include <pocketsphinx.h>
#include <sphinxbase/fe.h>

#include <algorithm>
#include <type_traits>

#include "speech/pocketsphinx/decoder.h"

namespace velmora::sphinx {
namespace {

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

// Room for the frames of one step and the few before speech that the
// front end holds back and hands out when speech starts.
constexpr size_t kFrames = 64;

}  // namespace

VoiceLookahead::VoiceLookahead(ps_decoder_s* decoder)
    : frontEnd_(fe_init_auto_r(ps_get_config(decoder))) {
  if (!frontEnd_) return;
  const auto size = static_cast<size_t>(fe_get_output_size(frontEnd_));
  cepstra_.resize(kFrames * size);
  // The rows point into cepstra_, which must not be resized after this.
  for (size_t frame = 0; frame < kFrames; ++frame) rows_.push_back(&cepstra_[frame * size]);
}

VoiceLookahead::~VoiceLookahead() { fe_free(frontEnd_); }

void VoiceLookahead::restart() {
  if (!frontEnd_) return;
  int32 frames = 0;
  // Ending may flush one last frame, which needs a row to go to; its count is ignored.
  fe_end_utt(frontEnd_, rows_[0], &frames);
  fe_start_utt(frontEnd_);
}

void VoiceLookahead::restartStream() {
  if (!frontEnd_) return;
  restart();
  fe_start_stream(frontEnd_);
}

bool VoiceLookahead::hear(std::span<const int16_t> pcm) {
  if (!frontEnd_) return true;
  bool speech = false;
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    const int16* samples = step.data();
    size_t left = step.size();
    while (left > 0) {
      auto frames = static_cast<int32>(kFrames);
      const size_t before = left;
      // Each call advances samples and lowers left. One that consumes nothing would otherwise
      // repeat forever.
      if (fe_process_frames(frontEnd_, &samples, &left, rows_.data(), &frames, nullptr) < 0 ||
          left == before) {
        return true;
      }
    }
    // Gathered after every step, so speech that starts and stops again within pcm still counts.
    speech = speech || fe_get_vad_state(frontEnd_) != 0;
  }
  return speech;
}

}  // namespace velmora::sphinx
