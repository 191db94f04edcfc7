/*
 * Connects the speech interfaces to PocketSphinx requests. The service looks up a model for a
 * locale and wraps it in a recognizer, whose makeRequest() starts the recognition thread and whose
 * startTask() hands that request its result handler. The main loop is held by reference throughout
 * and must outlive them.
 */
#include "platform/pocketsphinx_speech.h"

#include <thread>

#include "platform/pocketsphinx_request.h"

namespace velmora {
namespace {

class Task final : public RecognitionTask {};

class PocketSphinxRecognizer final : public SpeechRecognizer {
 public:
  PocketSphinxRecognizer(MainLoop& loop, SpeechModel model)
      : loop_(loop), model_(std::move(model)) {}

  bool supportsOnDeviceRecognition() const override { return model_.readable(); }
  std::string locale() const override { return model_.tag; }

  std::shared_ptr<RecognitionRequest> makeRequest() override {
    return PocketSphinxRequest::create(loop_, model_);
  }

  std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request,
                                             ResultHandler handler) override {
    // The cast is unchecked: the request must come from makeRequest() of this kind of recognizer.
    std::static_pointer_cast<PocketSphinxRequest>(request)->start(std::move(handler));
    return std::make_shared<Task>();
  }

 private:
  MainLoop& loop_;
  const SpeechModel model_;
};

}  // namespace

PocketSphinxSpeech::PocketSphinxSpeech(MainLoop& loop, ModelLocator locator)
    : loop_(loop), locator_(std::move(locator)) {}

std::shared_ptr<SpeechRecognizer> PocketSphinxSpeech::makeRecognizer(
    const std::optional<std::string>& localeId) {
  // Without a locale the user's own is used; a locale with no model gives a null recognizer.
  auto model = locator_.find(localeId ? *localeId : ModelLocator::userLocaleId());
  if (!model) return nullptr;
  return std::make_shared<PocketSphinxRecognizer>(loop_, std::move(*model));
}

void PocketSphinxSpeech::requestAuthorization(std::function<void()> done) {
  std::thread(std::move(done)).detach();
}

}  // namespace velmora
