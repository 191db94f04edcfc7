#pragma once

#include <optional>
#include <string>

#include "speech/pocketsphinx/model_locator.h"

namespace velmora {

// What trying a model found.
struct ModelVerdict {
  enum class Outcome {
    usable,
    broken,      // a part failed to load, or no word can be said
    unfinished,  // the trial ran out of time or was killed: try again later
  };
  Outcome outcome = Outcome::usable;
  // broken: the stage that failed (see model_trial.h).
  std::string stage = {};

  bool usable() const { return outcome == Outcome::usable; }
  // For the host: which part of `model` failed, and where it is.
  std::string describe(const SpeechModel& model) const;
};

// Tries models in a child process before this process loads them: the
// library ends the process, or crashes, on many damaged files, and the host
// must always hear why a run failed. A usable or broken verdict is kept in
// the cache, keyed by the identity of every file of the model, so a model
// is tried once per version of its files.
class ModelCheck {
 public:
  // `program` is this executable, which runs tryModel() when its first
  // argument is kModelTrialCommand.
  explicit ModelCheck(std::string program) : program_(std::move(program)) {}

  // The verdict of an earlier trial of these very files.
  std::optional<ModelVerdict> remembered(const SpeechModel& model) const;

  // Tries `model` in a child process and keeps a usable or broken verdict.
  // Blocks until the child ends. Nothing when no child could be started.
  std::optional<ModelVerdict> run(const SpeechModel& model) const;

 private:
  std::string program_;
};

}  // namespace velmora
