#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "kept/kept_files.h"
#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/speech_model.h"
#include "speech/speech.h"

namespace velmora {

// A model loaded in this process, ready to decode.
struct LoadedModel {
  std::unique_ptr<Decoder> decoder;
  // Where what this run learns about the input is kept; none when the
  // model's files cannot be told apart.
  std::optional<CepstralPrior> prior;
};

// Loads a model for one request, on the recognition thread: its trial
// first when the files were never tried, then the decoder with the compact
// dictionary (made on the first run), starting from the cepstral mean that
// earlier runs learned on the same input.
class ModelLoader {
 public:
  ModelLoader(SpeechModel model, ModelCheck check, KeptFiles kept);

  // The loaded model, or why there is none (always modelUnusable).
  std::variant<LoadedModel, RecognitionError> load(const std::string& inputProfile) const;

  // What a request that gives up before loading finished tells the host.
  RecognitionError stillLoading() const;

 private:
  std::unique_ptr<Decoder> makeDecoder(const std::optional<std::string>& fingerprint) const;

  const SpeechModel model_;
  const ModelCheck check_;
  const KeptFiles kept_;
};

}  // namespace velmora
