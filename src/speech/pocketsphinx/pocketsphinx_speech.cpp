#include "speech/pocketsphinx/pocketsphinx_speech.h"

#include "speech/pocketsphinx/pocketsphinx_request.h"

namespace velmora {
namespace {

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(MainLoop& loop, SpeechModel model)
      : loop_(loop), model_(std::move(model)) {}

  bool supportsOnDeviceRecognition() const override { return model_.readable(); }
  std::string locale() const override { return model_.tag; }

  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    return PocketSphinxRequest::create(loop_, model_, settings);
  }

 private:
  MainLoop& loop_;
  const SpeechModel model_;
};

class PocketSphinxSpeech final : public SpeechService {
 public:
  PocketSphinxSpeech(MainLoop& loop, ModelLocator locator)
      : loop_(loop), locator_(std::move(locator)) {}

  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) override {
    auto model = locator_.find(localeId ? *localeId : ModelLocator::userLocaleId());
    if (!model) return nullptr;
    return std::make_shared<PocketSphinxRecognizer>(loop_, std::move(*model));
  }

  Permission authorizationStatus() override { return Permission::authorized; }

 private:
  MainLoop& loop_;
  ModelLocator locator_;
};

}  // namespace

std::unique_ptr<SpeechService> newPocketSphinxSpeech(MainLoop& loop, ModelLocator locator) {
  return std::make_unique<PocketSphinxSpeech>(loop, std::move(locator));
}

}  // namespace velmora
