#include "speech/engine_choice.h"

#include <algorithm>

namespace velmora {

EngineChoice::EngineChoice(std::vector<NamedEngine> engines) : engines_(std::move(engines)) {}

bool EngineChoice::chooseEngine(const std::string& name) {
  auto found = std::find_if(engines_.begin(), engines_.end(),
                            [&name](const NamedEngine& engine) { return engine.name == name; });
  if (found == engines_.end()) return false;
  NamedEngine kept = std::move(*found);
  engines_.clear();
  engines_.push_back(std::move(kept));
  return true;
}

std::vector<std::string> EngineChoice::engineNames() const {
  std::vector<std::string> out;
  out.reserve(engines_.size());
  for (const auto& engine : engines_) out.push_back(engine.name);
  return out;
}

std::shared_ptr<SpeechRecognizer> EngineChoice::makeRecognizer(
    const std::optional<std::string>& localeId) {
  std::shared_ptr<SpeechRecognizer> first;
  std::string passedOver;  // the hint of the best engine that could not serve
  hint_.clear();
  for (const auto& engine : engines_) {
    std::shared_ptr<SpeechRecognizer> recognizer = engine.service->makeRecognizer(localeId);
    if (recognizer && recognizer->supportsOnDeviceRecognition()) {
      hint_ = std::move(passedOver);
      return recognizer;
    }
    if (passedOver.empty()) passedOver = engine.service->hint();
    if (recognizer && !first) first = std::move(recognizer);
  }
  // No engine serves: the recognizer made says why itself.
  return first;
}

Permission EngineChoice::authorizationStatus() {
  if (engines_.empty()) return Permission::restricted;
  return engines_.front().service->authorizationStatus();
}

}  // namespace velmora
