#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/main_loop.h"
#include "platform/model_locator.h"
#include "platform/speech.h"

namespace velmora {

// On-device recognition with PocketSphinx. Making a recognizer only finds
// its model; the model is loaded on the recognition thread of a request.
// An on-device engine has no permission gate, so speech recognition is
// always authorized.
class PocketSphinxSpeech final : public SpeechService {
 public:
  PocketSphinxSpeech(MainLoop& loop, ModelLocator locator);

  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) override;
  Permission authorizationStatus() override { return Permission::authorized; }
  void requestAuthorization(std::function<void()> done) override;

 private:
  MainLoop& loop_;
  ModelLocator locator_;
};

}  // namespace velmora
