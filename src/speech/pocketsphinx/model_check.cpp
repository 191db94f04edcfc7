#include "speech/pocketsphinx/model_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "system/file_io.h"

extern char** environ;

namespace velmora {
namespace {

constexpr KeptKind kVerdictKind{"model-trial", 2};
constexpr std::string_view kBroken = "broken ";

// What the loader does on a damaged file, as opposed to being stopped.
bool crashed(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGABRT;
}

std::optional<std::string> verdictFile(const SpeechModel& model) {
  auto print = model.fingerprint();
  if (!print) return std::nullopt;
  return "model-trials/" + *print;
}

// Spawn attributes and file actions, released when dropped.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawn_file_actions_init(&actions) == 0;
    ok_ = posix_spawnattr_init(&attributes) == 0 && ok_;
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Records the outcome of one posix_spawn_* call.
  void check(int status) { ok_ = ok_ && status == 0; }
  bool ok() const { return ok_; }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

 private:
  bool ok_;
};

// Runs the trial with its stdout on a pipe; the last line the child wrote
// and how it ended, or nothing when it could not be started.
std::optional<std::pair<std::string, int>> runTrial(const std::string& program,
                                                    const SpeechModel& model) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  setup.check(
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  setup.check(posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO));
  setup.check(
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
  // Signals ignored or blocked here (SIGPIPE, the main loop's) are the
  // child's own again: it must die when its reader goes away.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  setup.check(posix_spawnattr_setsigdefault(&setup.attributes, &all));
  setup.check(posix_spawnattr_setsigmask(&setup.attributes, &none));
  // A group of its own: Ctrl-C in the terminal is a stop request for this
  // process, not a verdict on the model.
  setup.check(posix_spawnattr_setpgroup(&setup.attributes, 0));
  setup.check(posix_spawnattr_setflags(
      &setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  std::vector<std::string> arguments{program, std::string(kModelTrialCommand), model.acousticModel,
                                     model.languageModel, model.dictionary};
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (setup.ok()) {
    setup.check(posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                            environ));
  }
  ::close(out[1]);
  if (!setup.ok()) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string written = readAll(out[0], 1 << 16).value_or("");
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!written.empty() && written.back() == '\n') written.pop_back();
  return std::pair(written.substr(written.rfind('\n') + 1), status);
}

}  // namespace

std::string ModelVerdict::describe(const SpeechModel& model) const {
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

std::optional<ModelVerdict> ModelCheck::remembered(const SpeechModel& model) const {
  auto file = verdictFile(model);
  if (!file) return std::nullopt;
  auto text = kept_.read(XdgBase::cache, *file, kVerdictKind, 256);
  if (!text || !text->ends_with('\n')) return std::nullopt;
  std::string_view line(*text);
  line.remove_suffix(1);
  if (line == kTrialUsable) return ModelVerdict{};
  if (!line.starts_with(kBroken)) return std::nullopt;
  auto stage = stageNamed(line.substr(kBroken.size()));
  if (!stage) return std::nullopt;
  return ModelVerdict{ModelVerdict::Outcome::broken, stage};
}

std::optional<ModelVerdict> ModelCheck::run(const SpeechModel& model) const {
  // The files as they were tried: one replaced meanwhile gets a trial of its own.
  std::optional<std::string> file = verdictFile(model);
  auto trial = runTrial(program_, model);
  if (!trial) return std::nullopt;
  auto [last, status] = *trial;
  ModelVerdict verdict;
  if (WIFSIGNALED(status) && !crashed(WTERMSIG(status))) {
    // Out of time, or stopped from outside (the kernel out of memory, a
    // shutdown): no verdict to keep, the next run tries again.
    verdict.outcome = ModelVerdict::Outcome::unfinished;
    return verdict;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && last == kTrialUsable) {
    verdict.outcome = ModelVerdict::Outcome::usable;
  } else if (auto stage = stageNamed(last)) {
    verdict = ModelVerdict{ModelVerdict::Outcome::broken, stage};
  } else {
    // It never reached its first stage: the program could not run.
    return std::nullopt;
  }
  if (file) {
    std::string line = verdict.usable()
                           ? std::string(kTrialUsable)
                           : std::string(kBroken) + std::string(stageName(*verdict.stage));
    kept_.write(XdgBase::cache, *file, kVerdictKind, line + "\n");
  }
  return verdict;
}

}  // namespace velmora
