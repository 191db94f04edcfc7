#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kept/kept_files.h"
#include "speech/model_trials.h"
#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// What trying a PocketSphinx model found.
struct ModelVerdict {
  using Outcome = TrialVerdict::Outcome;
  Outcome outcome = Outcome::usable;
  // broken: the part that failed (the words: no word can be said).
  std::optional<TrialStage> stage = {};

  bool usable() const { return outcome == Outcome::usable; }
  // For the host: which part of `model` failed, and where it is.
  std::string describe(const SphinxModel& model) const;
  // A trial's verdict in these terms; nothing for none, or for a stage
  // that is not one of ours.
  static std::optional<ModelVerdict> of(const std::optional<TrialVerdict>& verdict);
};

// The trial of PocketSphinx models (see ModelTrials): the library ends the
// process, or crashes, on many damaged files.
class ModelCheck {
 public:
  // `program` is this executable (see runModelTrialCommand).
  ModelCheck(std::string program, KeptFiles kept) : trials_(std::move(program), std::move(kept)) {}

  std::optional<ModelVerdict> remembered(const SphinxModel& model) const;
  std::optional<std::string> rememberedPath(const SphinxModel& model) const;
  std::optional<TrialRun> start(const SphinxModel& model) const;
  std::optional<ModelVerdict> decide(const SphinxModel& model) const;
  // This executable, as it starts itself.
  const std::string& program() const { return trials_.program(); }

 private:
  ModelTrials trials_;
};

// The trial as the executable's hidden commands run it.
EngineTrial sphinxTrial();

// `model` as a trial takes it.
TrialSubject trialSubject(const SphinxModel& model);

}  // namespace velmora::sphinx
