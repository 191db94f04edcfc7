#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kept/kept_files.h"

namespace velmora {

// Models tried in child processes, for any engine whose library may end
// the process or crash on a damaged file: the host must always hear why a
// run failed, and a model found broken is not offered again.
//
// An engine supplies its trial (EngineTrial): the stages it goes through,
// in order, and the body that runs them in the child. The rest is here:
// starting the child as this executable with a hidden command, reading
// how it ended, trying a model that looks broken a second time, and
// keeping the verdict in the cache, keyed by the model files' fingerprint,
// so that a model is tried once per version of its files.

// The executable's first argument that has it decide on a model: try it
// (kModelTrialOnceCommand), again if it looks broken, and keep the
// verdict: {program, kModelTrialCommand, engine, parts...}. The verdict
// goes to stdout as one line.
inline constexpr std::string_view kModelTrialCommand = "--try-speech-model";
// ... and the one that tries it once, in a process of its own.
inline constexpr std::string_view kModelTrialOnceCommand = "--try-speech-model-once";

// A trial that runs longer than this is stopped by SIGALRM.
inline constexpr unsigned kModelTrialSeconds = 30;

// The last line of a trial that found the model usable.
inline constexpr std::string_view kTrialUsable = "usable";

// How a trial's body ends, besides a crash: its exit status.
inline constexpr int kTrialPassed = 0;
inline constexpr int kTrialFailed = 1;       // the last stage written failed
inline constexpr int kTrialUnreadable = 75;  // a part could not be opened: try again later
// Libraries end the process with this status when an allocation fails,
// and the trial does when one of its own does.
inline constexpr int kTrialOutOfMemory = 255;

// One engine's trial.
struct EngineTrial {
  std::string engine;               // as the hidden commands name it
  std::vector<std::string> stages;  // in order
  // Runs in the child, before any thread exists: writes each stage's name
  // as a line (announceStage) before it begins, then kTrialUsable, and
  // answers an exit status above (2 for parts it cannot take).
  std::function<int(const std::vector<std::string>& parts)> body;
  // What tells these parts from any other version of them; nothing when
  // a file cannot be examined.
  std::function<std::optional<std::string>(const std::vector<std::string>& parts)> fingerprint;
};

// A model to try: its engine and that engine's stages, its parts as the
// engine's body takes them, and what tells these files from any other
// version of them (none: nothing is kept).
struct TrialSubject {
  std::string engine;
  std::vector<std::string> stages;
  std::vector<std::string> parts;
  std::optional<std::string> fingerprint;
};

// What trying a model found.
struct TrialVerdict {
  enum class Outcome {
    usable,
    broken,      // a stage failed
    unfinished,  // stopped, out of memory or unreadable: nothing to keep
  };
  Outcome outcome = Outcome::usable;
  std::string stage = {};  // broken: the stage that failed

  bool usable() const { return outcome == Outcome::usable; }
  // As one line ("usable", "broken <stage>", "unfinished"), and back.
  std::string line() const;
  static std::optional<TrialVerdict> parse(std::string_view line);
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
  std::optional<TrialVerdict> verdict();

 private:
  pid_t pid_;
  int output_;
  bool done_ = false;
  std::optional<TrialVerdict> verdict_;
};

class ModelTrials {
 public:
  // `program` is this executable (see runModelTrialCommand).
  ModelTrials(std::string program, KeptFiles kept)
      : program_(std::move(program)), kept_(std::move(kept)) {}

  // The verdict of an earlier trial of these very files.
  std::optional<TrialVerdict> remembered(const TrialSubject& subject) const;
  // Where that verdict is kept, for a user who wants it tried again.
  std::optional<std::string> rememberedPath(const TrialSubject& subject) const;

  // Starts deciding on `subject` in a process of its own, which goes on
  // when this one ends, so that a trial cut short by a short run is not
  // lost. Nothing when it cannot be started.
  std::optional<TrialRun> start(const TrialSubject& subject) const;

  // What that process does, blocking: tries the model once; a model that
  // looks broken is tried again, and is broken only when the same stage
  // fails again. Keeps a usable verdict, and a broken one unless resource
  // limits (ulimit) may have caused it. Nothing when no trial could run.
  std::optional<TrialVerdict> decide(const TrialSubject& subject) const;

  const std::string& program() const { return program_; }

 private:
  std::optional<TrialVerdict> tryOnce(const TrialSubject& subject) const;

  std::string program_;
  KeptFiles kept_;
};

// For a trial's body: writes `stage` as a line to stdout; false when one of
// `files` cannot even be opened (unreadable, gone), which is no verdict on
// the model: the body then answers kTrialUnreadable.
bool announceStage(std::string_view stage, const std::vector<std::string>& files = {});

// Runs the executable's hidden trial commands for `engines`: their exit
// status, or nothing when `arguments` name none.
std::optional<int> runModelTrialCommand(const std::vector<std::string>& arguments,
                                        const std::vector<EngineTrial>& engines);

}  // namespace velmora
