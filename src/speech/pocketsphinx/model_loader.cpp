#include "speech/pocketsphinx/model_loader.h"

#include "speech/pocketsphinx/compact_dictionary.h"
#include "speech/pocketsphinx/declared_sizes.h"
#include "system/threads.h"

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

RecognitionError ModelLoader::broken(TrialStage stage) const {
  return RecognitionError{ModelVerdict{ModelVerdict::Outcome::broken, stage}.describe(model_),
                          true};
}

RecognitionError ModelLoader::failedToLoad() {
  std::optional<ModelVerdict> verdict = trial_ ? trial_->verdict() : std::nullopt;
  if (verdict && verdict->outcome == ModelVerdict::Outcome::broken) return broken(*verdict->stage);
  // Usable in its trial, untried, or the trial failed for want of memory
  // as this load did: which part failed is not known.
  return RecognitionError{"The speech model for " + model_.tag + " could not be loaded.", true};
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

std::variant<LoadedModel, RecognitionError> ModelLoader::load(const std::string& inputProfile) {
  // The files as they are now: one replaced during the load is caught by
  // the next run's fingerprint.
  std::optional<std::string> fingerprint = model_.fingerprint();
  std::optional<ModelVerdict> verdict = check_.remembered(model_);
  if (verdict && !verdict->usable()) return broken(*verdict->stage);
  if (!verdict) {
    if (auto started = check_.start(model_))
      trial_ = std::make_shared<TrialRun>(std::move(*started));
    if (std::optional<TrialStage> part = partOfWrongSize(model_)) {
      // The trial finds the same and keeps it: the next run is told at
      // set-up.
      if (trial_) trial_->verdict();
      return broken(*part);
    }
  }
  LoadedModel loaded{makeDecoder(fingerprint), std::nullopt};
  if (!loaded.decoder) return failedToLoad();
  if (trial_ && !loaded.decoder->canSayAWord()) {
    trial_->verdict();  // kept for the next run
    return broken(TrialStage::words);
  }
  if (trial_) {
    // The trial goes on and keeps its verdict; this only collects it (a
    // trial nobody collects waits as a zombie until this process ends).
    if (!startThread([trial = std::move(trial_)] { trial->verdict(); }, {})) trial_.reset();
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
