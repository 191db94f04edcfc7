#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kept/kept_files.h"
#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// The executable's first argument that has it decide on a model: try it
// (kModelTrialOnceCommand), again if it looks broken, and keep the
// verdict. {program, kModelTrialCommand, acoustic model directory,
// language model, dictionary}; the verdict goes to stdout as one line.
inline constexpr std::string_view kModelTrialCommand = "--try-speech-model";

// What trying a model found.
struct ModelVerdict {
  enum class Outcome {
    usable,
    broken,      // a part failed to load, or no word can be said
    unfinished,  // stopped, out of memory or unreadable: nothing to keep
  };
  Outcome outcome = Outcome::usable;
  // broken: the stage that failed.
  std::optional<TrialStage> stage = {};

  bool usable() const { return outcome == Outcome::usable; }
  // For the host: which part of `model` failed, and where it is.
  std::string describe(const SphinxModel& model) const;
  // As one line ("usable", "broken <stage>", "unfinished"), and back.
  std::string line() const;
  static std::optional<ModelVerdict> parse(std::string_view line);
};

// A decision under way in a process of its own. Dropping it leaves the
// process to finish and keep its verdict.
class TrialRun {
 public:
  TrialRun(pid_t pid, int output) : pid_(pid), output_(output) {}
  ~TrialRun();
  TrialRun(TrialRun&& other) noexcept;
  TrialRun& operator=(TrialRun&&) = delete;
  TrialRun(const TrialRun&) = delete;
  TrialRun& operator=(const TrialRun&) = delete;

  // Waits for the verdict; nothing when the trial could not run.
  std::optional<ModelVerdict> verdict();

 private:
  pid_t pid_;
  int output_;
  bool done_ = false;
  std::optional<ModelVerdict> verdict_;
};

// Tries models in child processes: the library ends the process, or
// crashes, on many damaged files, and the host must always hear why a run
// failed. A verdict is kept in the cache, keyed by the model's
// fingerprint, so a model is tried once per version of its files; only a
// verdict that the files themselves cause is kept.
class ModelCheck {
 public:
  // `program` is this executable (see runModelTrialCommand).
  ModelCheck(std::string program, KeptFiles kept)
      : program_(std::move(program)), kept_(std::move(kept)) {}

  // The verdict of an earlier trial of these very files.
  std::optional<ModelVerdict> remembered(const SphinxModel& model) const;
  // Where that verdict is kept, for a user who wants it tried again.
  std::optional<std::string> rememberedPath(const SphinxModel& model) const;

  // Starts deciding on `model` in a process of its own, which goes on when
  // this one ends, so that a trial cut short by a short run is not lost.
  // Nothing when it cannot be started.
  std::optional<TrialRun> start(const SphinxModel& model) const;

  // What that process does, blocking: tries the model once; a model that
  // looks broken is tried again, and is broken only when the same part
  // fails again. Keeps a usable verdict, and a broken one unless resource
  // limits (ulimit) may have caused it. Nothing when no trial could run.
  std::optional<ModelVerdict> decide(const SphinxModel& model) const;

 private:
  std::optional<ModelVerdict> tryOnce(const SphinxModel& model) const;

  std::string program_;
  KeptFiles kept_;
};

// Runs the executable's hidden trial commands: their exit status, or
// nothing when `arguments` name none.
std::optional<int> runModelTrialCommand(const std::vector<std::string>& arguments);

}  // namespace velmora::sphinx
