#include "speech/pocketsphinx/model_loader.h"

#include "speech/pocketsphinx/compact_dictionary.h"

namespace velmora {
namespace {

// The starting mean, stored or the model's own, counts as this many frames
// (10 ms each) of audio heard: it steers the first words, yet gives way
// within seconds to the voice and room of this run.
constexpr int kStartWeightFrames = 200;

}  // namespace

ModelLoader::ModelLoader(SpeechModel model, ModelCheck check, KeptFiles kept)
    : model_(std::move(model)), check_(std::move(check)), kept_(std::move(kept)) {}

RecognitionError ModelLoader::stillLoading() const {
  return RecognitionError{ModelVerdict{ModelVerdict::Outcome::unfinished}.describe(model_), true};
}

std::unique_ptr<Decoder> ModelLoader::makeDecoder(
    const std::optional<std::string>& fingerprint) const {
  DecoderSetup setup{model_.acousticModel, model_.dictionary, model_.languageModel};
  if (!fingerprint) return Decoder::create(setup);
  CompactDictionary compact(kept_, *fingerprint);
  if (std::optional<MemoryFile> cached = compact.cached()) {
    setup.dictionary = cached->path();
    if (auto decoder = Decoder::create(setup)) return decoder;
    setup.dictionary = model_.dictionary;
  }
  auto decoder = Decoder::create(setup);
  if (decoder) compact.store(model_.dictionary, decoder->languageModelWords());
  return decoder;
}

std::variant<LoadedModel, RecognitionError> ModelLoader::load(
    const std::string& inputProfile) const {
  // The files as they are now: one replaced during the load is caught by
  // the next run's fingerprint.
  std::optional<std::string> fingerprint = model_.fingerprint();
  // A model never tried is tried first, in a child process: loading a
  // damaged one here could end this process without a word to the host.
  std::optional<ModelVerdict> verdict = check_.remembered(model_);
  if (!verdict) verdict = check_.run(model_);
  // No verdict at all means no child could be started: the model is loaded
  // untried rather than not at all.
  if (verdict && !verdict->usable()) return RecognitionError{verdict->describe(model_), true};
  LoadedModel loaded{makeDecoder(fingerprint), std::nullopt};
  if (!loaded.decoder) {
    // Tried and usable, or untried: which part failed is not known here.
    return RecognitionError{"The speech model for " + model_.tag + " could not be loaded.", true};
  }
  Decoder& decoder = *loaded.decoder;
  std::optional<std::vector<float>> mean;
  if (fingerprint) {
    loaded.prior.emplace(kept_, *fingerprint, inputProfile);
    mean = loaded.prior->load(decoder.cepstralSize());
  }
  decoder.setCepstralMean(mean ? *mean : decoder.cepstralMean(), kStartWeightFrames);
  return loaded;
}

}  // namespace velmora
