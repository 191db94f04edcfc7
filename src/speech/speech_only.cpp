#include "speech/speech_only.h"

#include <algorithm>
#include <utility>

namespace velmora {

std::optional<size_t> SpeechOnly::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                       const Listener& listener) {
  Listener gated = listener;
  if (listener.hypothesis) {
    gated.hypothesis = [this, &listener](const std::string& hypothesis) {
      if (evidence_.showable()) return listener.hypothesis(hypothesis);
      held_ = hypothesis;
    };
  }
  std::optional<size_t> taken = engine().decodeToUtteranceEnd(pcm, gated);
  if (!taken) return taken;
  for (size_t at = 0; at < *taken; at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, *taken - at));
    cutter_.hear(step);
    evidence_.hear(step, cutter_.lastStepLoud());
  }
  if (held_ && evidence_.showable() && listener.hypothesis) {
    listener.hypothesis(*std::exchange(held_, std::nullopt));
  }
  return taken;
}

SpeechOnly::Listener SpeechOnly::ending(const Listener& listener) {
  const bool speech = evidence_.clearSpeech();
  evidence_.reset();
  held_.reset();
  Listener out = listener;
  out.utteranceEnd = [speech, &listener](const std::string& words) {
    listener.utteranceEnd(speech ? words : std::string());
  };
  return out;
}

bool SpeechOnly::endUtterance(const Listener& listener, std::span<const int16_t> heard,
                              std::stop_token cancel) {
  return engine().endUtterance(ending(listener), heard, std::move(cancel));
}

bool SpeechOnly::finish(const Listener& listener, std::span<const int16_t> heard,
                        std::stop_token cancel) {
  return engine().finish(ending(listener), heard, std::move(cancel));
}

bool SpeechOnly::restart() {
  cutter_.reset();
  evidence_.reset();
  held_.reset();
  return engine().restart();
}

std::optional<std::string> SpeechOnly::openWords() const {
  std::optional<std::string> words = engine().openWords();
  if (words && !evidence_.clearSpeech()) return std::string();
  return words;
}

}  // namespace velmora
