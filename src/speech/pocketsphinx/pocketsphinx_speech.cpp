#include "speech/pocketsphinx/pocketsphinx_speech.h"

#include "speech/locale_tags.h"
#include "speech/pocketsphinx/model_loader.h"
#include "speech/pocketsphinx/sphinx_stream.h"
#include "speech/streaming_request.h"

namespace velmora::sphinx {
namespace {

// A PocketSphinx model for the streaming pipeline: the decoder, with the
// cepstral means that earlier runs learned on the same input.
class SphinxEngineLoader final : public EngineLoader {
 public:
  explicit SphinxEngineLoader(ModelLoader loader) : loader_(std::move(loader)) {}

  std::variant<LoadedEngine, RecognitionError> load(const std::string& inputProfile,
                                                    bool personal) override {
    auto loaded = loader_.load(inputProfile, personal);
    if (auto* error = std::get_if<RecognitionError>(&loaded)) return *error;
    LoadedModel& model = std::get<LoadedModel>(loaded);
    return LoadedEngine{
        std::make_unique<SphinxStream>(std::move(model.decoder), std::move(model.prior),
                                       std::move(model.denoisedPrior)),
        std::move(model.listed)};
  }
  RecognitionError failedToLoad() override { return loader_.failedToLoad(); }
  RecognitionError stillLoading() const override { return loader_.stillLoading(); }
  std::string localeTag() const override { return loader_.model().tag; }
  const KeptFiles& kept() const override { return loader_.kept(); }

 private:
  ModelLoader loader_;
};

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(MainLoop& loop, SphinxModel model, ModelCheck check, KeptFiles kept)
      : loop_(loop), model_(std::move(model)), check_(std::move(check)), kept_(std::move(kept)) {}

  // A model whose files an earlier trial found broken is not offered; one
  // never tried is, and is tried when a request loads it.
  bool supportsOnDeviceRecognition() const override {
    if (!model_.readable()) return false;
    std::optional<ModelVerdict> verdict = check_.remembered(model_);
    return !verdict || verdict->usable();
  }
  std::string whyUnsupported() const override {
    std::optional<ModelVerdict> verdict = check_.remembered(model_);
    // Empty for an unreadable model too, so an empty answer does not mean that the model is
    // supported.
    if (!model_.readable() || !verdict || verdict->usable()) return {};
    std::string line = verdict->describe(model_) + " A trial of its files found so";
    if (auto path = check_.rememberedPath(model_)) {
      line += "; to have them tried again, remove " + *path;
    }
    return line + ".";
  }

  std::string locale() const override { return model_.tag; }

  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    return StreamingRequest::create(
        loop_, std::make_unique<SphinxEngineLoader>(ModelLoader(model_, check_, kept_)), settings);
  }

 private:
  MainLoop& loop_;
  const SphinxModel model_;
  const ModelCheck check_;
  const KeptFiles kept_;
};

class PocketSphinxSpeech final : public SpeechService {
 public:
  PocketSphinxSpeech(MainLoop& loop, std::string program, KeptFiles kept, ModelLocator locator)
      : loop_(loop),
        check_(std::move(program), kept),
        kept_(std::move(kept)),
        locator_(std::move(locator)) {}

  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) override {
    auto model = locator_.find(localeId ? *localeId : userLocaleId());
    if (!model) return nullptr;
    return std::make_shared<PocketSphinxRecognizer>(loop_, std::move(*model), check_, kept_);
  }

  Permission authorizationStatus() override { return Permission::authorized; }

 private:
  MainLoop& loop_;
  // Must stay declared before kept_: members are initialised in this order, and check_ has to read
  // `kept` before it is moved from.
  const ModelCheck check_;
  const KeptFiles kept_;
  ModelLocator locator_;
};

}  // namespace

EngineLoaders sphinxLoaders(std::string program, KeptFiles kept, ModelLocator locator) {
  ModelCheck check(std::move(program), kept);
  return [check = std::move(check), kept = std::move(kept),
          locator = std::move(locator)](const std::string& tag) -> std::unique_ptr<EngineLoader> {
    auto model = locator.find(tag);
    if (!model || !model->readable()) return nullptr;
    std::optional<ModelVerdict> verdict = check.remembered(*model);
    if (verdict && !verdict->usable()) return nullptr;
    return std::make_unique<SphinxEngineLoader>(
        ModelLoader(std::move(*model), check, kept, /*partialsOnly=*/true));
  };
}

std::unique_ptr<SpeechService> newPocketSphinxSpeech(MainLoop& loop, std::string program,
                                                     KeptFiles kept, ModelLocator locator) {
  return std::make_unique<PocketSphinxSpeech>(loop, std::move(program), std::move(kept),
                                              std::move(locator));
}

}  // namespace velmora::sphinx
