#include "audio/speech_front_end.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kRate = 16000;
constexpr size_t kFrame = kRate / 100;
constexpr uint32_t kFramesToDecide = 200;
// Clean input often shows itself within a second, and the words held back
// until the verdict then reach the recognizer a second sooner. Noisy
// speech never looked clean that early on our sets (24-29 dB of spread
// between one and two seconds in, against the 36 that count here).
constexpr uint32_t kFramesToDecideEarly = 100;

std::unique_ptr<webrtc::AudioProcessing> makeProcessing() {
  webrtc::Config config;
  // The experimental gain control waits for an analog level that nothing
  // here would feed back.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create(config));
  if (!processing) return nullptr;
  bool ok = processing->high_pass_filter()->Enable(true) == 0 &&
            processing->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate) == 0 &&
            processing->noise_suppression()->Enable(true) == 0 &&
            processing->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0 &&
            processing->gain_control()->Enable(true) == 0;
  return ok ? std::move(processing) : nullptr;
}

}  // namespace

SpeechFrontEnd::SpeechFrontEnd() : processing_(makeProcessing()) {
  if (!processing_) on_ = false;
}

SpeechFrontEnd::~SpeechFrontEnd() = default;

void SpeechFrontEnd::process(std::vector<int16_t>& pcm) {
  if (on_ == false) return;  // passes as it came
  pending_.insert(pending_.end(), pcm.begin(), pcm.end());
  pcm.clear();
  const bool deciding = !on_;
  // While deciding, the processed frames wait beside the original ones.
  std::vector<int16_t>& out = deciding ? processed_ : pcm;
  const size_t whole = pending_.size() / kFrame * kFrame;
  webrtc::AudioFrame frame;
  for (size_t at = deciding ? processed_.size() : 0; at < whole; at += kFrame) {
    const int16_t* original = pending_.data() + at;
    if (deciding) judge_.hear({original, kFrame});
    frame.UpdateFrame(0, 0, original, kFrame, kRate, webrtc::AudioFrame::kNormalSpeech,
                      webrtc::AudioFrame::kVadUnknown, 1);
    const int16_t* done = processing_->ProcessStream(&frame) == 0 ? frame.data_ : original;
    out.insert(out.end(), done, done + kFrame);
  }
  if (!deciding) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  } else if (judge_.frames() >= kFramesToDecide ||
             (judge_.frames() >= kFramesToDecideEarly && judge_.clearlyClean())) {
    decide(pcm);
  }
}

void SpeechFrontEnd::decide(std::vector<int16_t>& out) {
  on_ = judge_.noisy();
  const size_t whole = processed_.size();
  if (*on_) {
    out.insert(out.end(), processed_.begin(), processed_.end());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  } else {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  processed_.clear();
}

void SpeechFrontEnd::flush(std::vector<int16_t>& pcm) {
  if (!on_) decide(pcm);
  pcm.insert(pcm.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

}  // namespace velmora
