#pragma once

#include <optional>
#include <string>

#include "kept/kept_files.h"
#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/speech_model.h"

namespace velmora {

// What trying a model found.
struct ModelVerdict {
  enum class Outcome {
    usable,
    broken,      // a part failed to load, or no word can be said
    unfinished,  // the trial ran out of time or was killed: try again later
  };
  Outcome outcome = Outcome::usable;
  // broken: the stage that failed.
  std::optional<TrialStage> stage = {};

  bool usable() const { return outcome == Outcome::usable; }
  // For the host: which part of `model` failed, and where it is.
  std::string describe(const SpeechModel& model) const;
};

// Tries models in a child process before this process loads them: the
// library ends the process, or crashes, on many damaged files, and the host
// must always hear why a run failed. A usable or broken verdict is kept in
// the cache, keyed by the model's fingerprint, so a model is tried once per
// version of its files.
class ModelCheck {
 public:
  // `program` is this executable, which runs tryModel() when its first
  // argument is kModelTrialCommand.
  ModelCheck(std::string program, KeptFiles kept)
      : program_(std::move(program)), kept_(std::move(kept)) {}

  // The verdict of an earlier trial of these very files.
  std::optional<ModelVerdict> remembered(const SpeechModel& model) const;

  // Tries `model` in a child process and keeps a usable or broken verdict.
  // Blocks until the child ends. Nothing when no child could be started.
  std::optional<ModelVerdict> run(const SpeechModel& model) const;

 private:
  std::string program_;
  KeptFiles kept_;
};

}  // namespace velmora
