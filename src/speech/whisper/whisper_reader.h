#pragma once

#include <memory>
#include <string>

#include "speech/utterance_reader.h"
#include "speech/whisper/whisper_model.h"

namespace velmora::whisper {

// Whisper reading one utterance at a time: its audio alone is encoded (the
// frames that hold it, and a little silence after), not a whole 30 s
// window, so that the reading comes soon after the utterance ends. An
// utterance longer than a window is read as a long recording is. The
// user's listed words go before the context of each reading, so that the
// model has seen how they are written.
class WhisperReader final : public UtteranceReader {
 public:
  // `language`: an ISO 639-1 code the model knows.
  // `glossary`: the user's words as written, joined; may be empty.
  WhisperReader(std::shared_ptr<const WhisperModel> model, std::string language,
                std::string glossary = {})
      : model_(std::move(model)), language_(std::move(language)), glossary_(std::move(glossary)) {}

  std::optional<std::string> read(std::span<const int16_t> utterance, const std::string& context,
                                  std::stop_token cancel) override;
  // Two threads for the products, when the process may run on two cores:
  // a reading takes two thirds of the time (7 s of speech, 1.7 s → 1.15 s)
  // for a twentieth more processor time. Only the last readings get them,
  // when nothing else is decoded: while the user speaks, one thread keeps
  // the fast decoder's words coming and a dictation under half a core.
  void hurry() override;

 private:
  std::shared_ptr<const WhisperModel> model_;
  const std::string language_;
  const std::string glossary_;
};

}  // namespace velmora::whisper
