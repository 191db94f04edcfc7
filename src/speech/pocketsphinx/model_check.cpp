#include "speech/pocketsphinx/model_check.h"

namespace velmora::sphinx {
namespace {

constexpr const char* kEngine = "pocketsphinx";

// The parts in the order the trial takes them.
SphinxModel modelOfParts(const std::vector<std::string>& parts) {
  return SphinxModel{"", parts[0], parts[1], parts[2]};
}

std::vector<std::string> stageNames() {
  std::vector<std::string> names;
  for (auto stage : {TrialStage::acousticModel, TrialStage::dictionary, TrialStage::languageModel,
                     TrialStage::words}) {
    names.emplace_back(stageName(stage));
  }
  return names;
}

}  // namespace

std::string ModelVerdict::describe(const SphinxModel& model) const {
  std::string prefix = "The speech model for " + model.tag;
  if (outcome == Outcome::usable) return prefix + " is usable.";
  if (outcome == Outcome::unfinished) return prefix + " did not finish loading.";
  switch (stage.value_or(TrialStage::acousticModel)) {
    case TrialStage::words:
      return prefix + " cannot recognise any word: its dictionary (" + model.dictionary +
             ") has none of the words of its language model (" + model.languageModel + ").";
    case TrialStage::dictionary:
      return prefix + " could not be loaded: its dictionary (" + model.dictionary + ") is damaged.";
    case TrialStage::languageModel:
      return prefix + " could not be loaded: its language model (" + model.languageModel +
             ") is damaged.";
    case TrialStage::acousticModel: break;
  }
  return prefix + " could not be loaded: its acoustic model (" + model.acousticModel +
         ") is damaged.";
}

std::optional<ModelVerdict> ModelVerdict::of(const std::optional<TrialVerdict>& verdict) {
  if (!verdict) return std::nullopt;
  if (verdict->outcome != Outcome::broken) return ModelVerdict{verdict->outcome};
  std::optional<TrialStage> stage = stageNamed(verdict->stage);
  if (!stage) return std::nullopt;
  return ModelVerdict{Outcome::broken, stage};
}

TrialSubject trialSubject(const SphinxModel& model) {
  return TrialSubject{kEngine,
                      stageNames(),
                      {model.acousticModel, model.languageModel, model.dictionary},
                      model.fingerprint()};
}

std::optional<ModelVerdict> ModelCheck::remembered(const SphinxModel& model) const {
  return ModelVerdict::of(trials_.remembered(trialSubject(model)));
}

std::optional<std::string> ModelCheck::rememberedPath(const SphinxModel& model) const {
  return trials_.rememberedPath(trialSubject(model));
}

std::optional<TrialRun> ModelCheck::start(const SphinxModel& model) const {
  return trials_.start(trialSubject(model));
}

std::optional<ModelVerdict> ModelCheck::decide(const SphinxModel& model) const {
  return ModelVerdict::of(trials_.decide(trialSubject(model)));
}

EngineTrial sphinxTrial() {
  return EngineTrial{kEngine, stageNames(),
                     [](const std::vector<std::string>& parts) {
                       if (parts.size() != 3) return 2;
                       return tryModel(modelOfParts(parts));
                     },
                     [](const std::vector<std::string>& parts) -> std::optional<std::string> {
                       if (parts.size() != 3) return std::nullopt;
                       return modelOfParts(parts).fingerprint();
                     }};
}

}  // namespace velmora::sphinx
