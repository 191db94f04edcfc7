#pragma once

#include <memory>
#include <optional>
#include <string>

#include "speech/utterance_cutter.h"
#include "speech/voice_evidence.h"
#include "speech/wrapped_decoder.h"

namespace velmora {

// Keeps an engine's words for speech alone: around an engine that takes
// any sound for words (a streaming decoder gave "Ah. Ah. Ah." for beeps,
// "If" for a fan), it gives an utterance no words unless its audio is
// clear speech by VoiceEvidence, judged against the room as
// UtteranceCutter hears it, and shows a hypothesis only once it is
// showable; one held back until then shows as soon as it is. The
// streaming pipeline puts one around every engine that does not judge
// speech itself.
//
// Used as the decoder it wraps: by one thread at a time, the second
// reading's included.
class SpeechOnly final : public WrappedDecoder {
 public:
  using WrappedDecoder::WrappedDecoder;

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool restart() override;
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;
  std::optional<std::string> openWords() const override;
  bool judgesSpeech() const override { return true; }

 private:
  // The listener that reports the utterance's words only when it is
  // speech; the evidence starts afresh for the next.
  Listener ending(const Listener& listener);

  UtteranceCutter cutter_;
  VoiceEvidence evidence_;
  std::optional<std::string> held_;  // a hypothesis not shown yet
};

}  // namespace velmora
