#pragma once

#include <memory>
#include <string>
#include <vector>

#include "speech/speech.h"

namespace velmora {

// One recognition engine as the program offers it: a name the user can
// choose it by (--engine) and its own speech service.
struct NamedEngine {
  std::string name;
  std::unique_ptr<SpeechService> service;
};

// A speech service that picks among `engines`, listed best first. A
// recognizer for a locale comes from the first engine whose recognizer for
// it works on the device; when none works, from the first that has one at
// all, so that its reason can be told. Authorization is the first
// engine's: the engines here all run on the device.
class EngineChoice final : public SpeechService {
 public:
  explicit EngineChoice(std::vector<NamedEngine> engines);

  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) override;
  Permission authorizationStatus() override;
  bool chooseEngine(const std::string& name) override;
  std::vector<std::string> engineNames() const override;
  // The hint of the best engine passed over for the last recognizer made.
  std::string hint() const override { return hint_; }

 private:
  std::vector<NamedEngine> engines_;
  std::string hint_;
};

}  // namespace velmora
