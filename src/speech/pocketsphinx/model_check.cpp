#include "speech/pocketsphinx/model_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "system/file_io.h"

extern char** environ;

namespace velmora::sphinx {
namespace {

constexpr KeptKind kVerdictKind{"model-trial", 3};
constexpr std::string_view kBroken = "broken ";
constexpr std::string_view kUnfinished = "unfinished";

// What the loader does on a damaged file, as opposed to being stopped.
bool crashed(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGABRT;
}

// A limit on memory makes allocation failures, and the crashes of code
// that does not check for them, that the files do not cause.
bool resourceLimited() {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}

std::optional<std::string> verdictFile(const SphinxModel& model) {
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

// Starts `program command <model's parts>` with its stdout on a pipe, in a
// process group of its own (Ctrl-C in the terminal is a stop request for
// the listening process, not a verdict on the model) and with default
// signals: the pid and the pipe's reading end.
std::optional<std::pair<pid_t, int>> spawnTrial(const std::string& program,
                                                std::string_view command,
                                                const SphinxModel& model) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  setup.check(
      posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  setup.check(posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO));
  setup.check(
      posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  setup.check(posix_spawnattr_setsigdefault(&setup.attributes, &all));
  setup.check(posix_spawnattr_setsigmask(&setup.attributes, &none));
  setup.check(posix_spawnattr_setpgroup(&setup.attributes, 0));
  setup.check(posix_spawnattr_setflags(
      &setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  std::vector<std::string> arguments{program, std::string(command), model.acousticModel,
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
  return std::pair(pid, out[0]);
}

// Reads a child's output to its end and waits for it: the last line and
// how it ended.
std::optional<std::pair<std::string, int>> collect(pid_t pid, int output) {
  std::string written = readAll(output, 1 << 16).value_or("");
  ::close(output);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!written.empty() && written.back() == '\n') written.pop_back();
  return std::pair(written.substr(written.rfind('\n') + 1), status);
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

std::string ModelVerdict::line() const {
  switch (outcome) {
    case Outcome::usable: return std::string(kTrialUsable);
    case Outcome::unfinished: return std::string(kUnfinished);
    case Outcome::broken: break;
  }
  return std::string(kBroken) + std::string(stageName(stage.value_or(TrialStage::acousticModel)));
}

std::optional<ModelVerdict> ModelVerdict::parse(std::string_view line) {
  if (line == kTrialUsable) return ModelVerdict{};
  if (line == kUnfinished) return ModelVerdict{Outcome::unfinished};
  if (!line.starts_with(kBroken)) return std::nullopt;
  auto stage = stageNamed(line.substr(kBroken.size()));
  if (!stage) return std::nullopt;
  return ModelVerdict{Outcome::broken, stage};
}

TrialRun::TrialRun(TrialRun&& other) noexcept
    : pid_(other.pid_), output_(other.output_), done_(other.done_), verdict_(other.verdict_) {
  other.output_ = -1;
  other.done_ = true;
}

TrialRun::~TrialRun() {
  if (!done_ && output_ >= 0) ::close(output_);
}

std::optional<ModelVerdict> TrialRun::verdict() {
  if (done_) return verdict_;
  done_ = true;
  if (auto ended = collect(pid_, output_)) verdict_ = ModelVerdict::parse(ended->first);
  output_ = -1;
  return verdict_;
}

std::optional<ModelVerdict> ModelCheck::remembered(const SphinxModel& model) const {
  auto file = verdictFile(model);
  if (!file) return std::nullopt;
  auto text = kept_.read(XdgBase::cache, *file, kVerdictKind, 256);
  if (!text || !text->ends_with('\n')) return std::nullopt;
  auto verdict = ModelVerdict::parse(std::string_view(*text).substr(0, text->size() - 1));
  if (!verdict || verdict->outcome == ModelVerdict::Outcome::unfinished) return std::nullopt;
  return verdict;
}

std::optional<std::string> ModelCheck::rememberedPath(const SphinxModel& model) const {
  auto file = verdictFile(model);
  if (!file) return std::nullopt;
  return kept_.pathOf(XdgBase::cache, *file);
}

std::optional<TrialRun> ModelCheck::start(const SphinxModel& model) const {
  auto started = spawnTrial(program_, kModelTrialCommand, model);
  if (!started) return std::nullopt;
  return TrialRun(started->first, started->second);
}

std::optional<ModelVerdict> ModelCheck::tryOnce(const SphinxModel& model) const {
  auto started = spawnTrial(program_, kModelTrialOnceCommand, model);
  if (!started) return std::nullopt;
  auto ended = collect(started->first, started->second);
  if (!ended) return std::nullopt;
  auto [last, status] = *ended;
  std::optional<TrialStage> stage = stageNamed(last);
  if (WIFSIGNALED(status)) {
    // Out of time, or stopped from outside (the kernel out of memory, a
    // shutdown): nothing is known about the files.
    if (!crashed(WTERMSIG(status))) return ModelVerdict{ModelVerdict::Outcome::unfinished};
    if (stage) return ModelVerdict{ModelVerdict::Outcome::broken, stage};
    return std::nullopt;
  }
  const int code = WEXITSTATUS(status);
  if (code == kTrialPassed && last == kTrialUsable) return ModelVerdict{};
  if (code == kTrialOutOfMemory || code == kTrialUnreadable) {
    return ModelVerdict{ModelVerdict::Outcome::unfinished};
  }
  if (stage) return ModelVerdict{ModelVerdict::Outcome::broken, stage};
  // It never reached its first stage: the program could not run.
  return std::nullopt;
}

std::optional<ModelVerdict> ModelCheck::decide(const SphinxModel& model) const {
  // The files as they were tried: one replaced meanwhile gets a trial of
  // its own.
  std::optional<std::string> file = verdictFile(model);
  std::optional<ModelVerdict> verdict = tryOnce(model);
  if (!verdict) return std::nullopt;
  if (verdict->outcome == ModelVerdict::Outcome::broken) {
    // Only a failure that the files cause comes back the same.
    std::optional<ModelVerdict> again = tryOnce(model);
    if (!again || again->outcome != verdict->outcome || again->stage != verdict->stage) {
      verdict = ModelVerdict{ModelVerdict::Outcome::unfinished};
    }
  }
  bool keep = verdict->usable() ||
              (verdict->outcome == ModelVerdict::Outcome::broken && !resourceLimited());
  if (keep && file) kept_.write(XdgBase::cache, *file, kVerdictKind, verdict->line() + "\n");
  return verdict;
}

std::optional<int> runModelTrialCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  if (arguments[1] == kModelTrialOnceCommand) return tryModel(arguments);
  if (arguments[1] != kModelTrialCommand) return std::nullopt;
  if (arguments.size() != 5) return 2;
  // The process that asked may be gone by the time the verdict is known:
  // it is kept all the same. Two trials and the time to keep the verdict.
  ::signal(SIGPIPE, SIG_IGN);
  ::alarm(2 * kModelTrialSeconds + 10);
  // The run that asked loads and decodes meanwhile: it comes first.
  errno = 0;
  if (::nice(10) == -1 && errno != 0) errno = 0;
  const SphinxModel model{"", arguments[2], arguments[3], arguments[4]};
  ModelCheck check("/proc/self/exe", KeptFiles::fromEnvironment());
  std::optional<ModelVerdict> verdict = check.decide(model);
  if (verdict) writeAll(STDOUT_FILENO, verdict->line() + "\n");
  return 0;
}

}  // namespace velmora::sphinx
