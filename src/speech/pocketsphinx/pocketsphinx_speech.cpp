/*
 * Finds a speech model for a locale and wraps it in a recognizer, which starts one
 * PocketSphinxRequest for each dictation. The model, its check and the kept files are handed on
 * from service to recognizer to ModelLoader, while the main loop is only referred to and must
 * outlive them. Whether a model is offered rests on its files being readable and on a remembered
 * verdict; the model itself is loaded on the request's thread.
 */
#include "speech/pocketsphinx/pocketsphinx_speech.h"

#include "speech/pocketsphinx/pocketsphinx_request.h"

namespace velmora {
namespace {

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(MainLoop& loop, SpeechModel model, ModelCheck check, KeptFiles kept)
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

  // The request's thread begins loading at once, before start(); a failure to load reaches the
  // handler as a report, not as a null request.
  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    return PocketSphinxRequest::create(loop_, ModelLoader(model_, check_, kept_), settings);
  }

 private:
  MainLoop& loop_;
  const SpeechModel model_;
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
    auto model = locator_.find(localeId ? *localeId : ModelLocator::userLocaleId());
    // Null only when no model is found: one judged broken still gets a recognizer, which can say
    // why.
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

std::unique_ptr<SpeechService> newPocketSphinxSpeech(MainLoop& loop, std::string program,
                                                     KeptFiles kept, ModelLocator locator) {
  return std::make_unique<PocketSphinxSpeech>(loop, std::move(program), std::move(kept),
                                              std::move(locator));
}

}  // namespace velmora
