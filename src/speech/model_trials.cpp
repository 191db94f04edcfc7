#include "speech/model_trials.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

#include "system/file_io.h"
#include "system/self_process.h"

namespace velmora {
namespace {

constexpr KeptKind kVerdictKind{"model-trial", 4};
constexpr std::string_view kBroken = "broken ";
constexpr std::string_view kUnfinished = "unfinished";

// What a library does on a damaged file, as opposed to being stopped.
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

bool isStage(const TrialSubject& subject, std::string_view name) {
  return std::find(subject.stages.begin(), subject.stages.end(), name) != subject.stages.end();
}

std::optional<std::string> verdictFile(const TrialSubject& subject) {
  if (!subject.fingerprint) return std::nullopt;
  return "model-trials/" + subject.engine + "-" + *subject.fingerprint;
}

// Starts `program command engine parts...` (see spawnSelf).
std::optional<std::pair<pid_t, int>> spawnTrial(const std::string& program,
                                                std::string_view command,
                                                const TrialSubject& subject) {
  std::vector<std::string> arguments{std::string(command), subject.engine};
  arguments.insert(arguments.end(), subject.parts.begin(), subject.parts.end());
  return spawnSelf(program, arguments);
}

void writeLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  if (!writeAll(STDOUT_FILENO, text)) std::_Exit(1);
}

const EngineTrial* engineNamed(const std::vector<EngineTrial>& engines, std::string_view name) {
  for (const auto& engine : engines) {
    if (engine.engine == name) return &engine;
  }
  return nullptr;
}

}  // namespace

std::string TrialVerdict::line() const {
  switch (outcome) {
    case Outcome::usable: return std::string(kTrialUsable);
    case Outcome::unfinished: return std::string(kUnfinished);
    case Outcome::broken: break;
  }
  return std::string(kBroken) + stage;
}

std::optional<TrialVerdict> TrialVerdict::parse(std::string_view line) {
  if (line == kTrialUsable) return TrialVerdict{};
  if (line == kUnfinished) return TrialVerdict{Outcome::unfinished};
  if (!line.starts_with(kBroken) || line.size() == kBroken.size()) return std::nullopt;
  return TrialVerdict{Outcome::broken, std::string(line.substr(kBroken.size()))};
}

TrialRun::TrialRun(TrialRun&& other) noexcept
    : pid_(other.pid_),
      output_(other.output_),
      done_(other.done_),
      verdict_(std::move(other.verdict_)) {
  other.output_ = -1;
  other.done_ = true;
}

TrialRun::~TrialRun() {
  if (!done_ && output_ >= 0) ::close(output_);
}

std::optional<TrialVerdict> TrialRun::verdict() {
  if (done_) return verdict_;
  done_ = true;
  if (auto ended = collectChild(pid_, output_)) verdict_ = TrialVerdict::parse(ended->first);
  output_ = -1;
  return verdict_;
}

std::optional<TrialVerdict> ModelTrials::remembered(const TrialSubject& subject) const {
  auto file = verdictFile(subject);
  if (!file) return std::nullopt;
  auto text = kept_.read(XdgBase::cache, *file, kVerdictKind, 256);
  if (!text || !text->ends_with('\n')) return std::nullopt;
  auto verdict = TrialVerdict::parse(std::string_view(*text).substr(0, text->size() - 1));
  if (!verdict || verdict->outcome == TrialVerdict::Outcome::unfinished) return std::nullopt;
  if (verdict->outcome == TrialVerdict::Outcome::broken && !isStage(subject, verdict->stage)) {
    return std::nullopt;
  }
  return verdict;
}

std::optional<std::string> ModelTrials::rememberedPath(const TrialSubject& subject) const {
  auto file = verdictFile(subject);
  if (!file) return std::nullopt;
  return kept_.pathOf(XdgBase::cache, *file);
}

std::optional<TrialRun> ModelTrials::start(const TrialSubject& subject) const {
  auto started = spawnTrial(program_, kModelTrialCommand, subject);
  if (!started) return std::nullopt;
  return TrialRun(started->first, started->second);
}

std::optional<TrialVerdict> ModelTrials::tryOnce(const TrialSubject& subject) const {
  auto started = spawnTrial(program_, kModelTrialOnceCommand, subject);
  if (!started) return std::nullopt;
  auto ended = collectChild(started->first, started->second);
  if (!ended) return std::nullopt;
  auto [last, status] = *ended;
  const bool atStage = isStage(subject, last);
  if (WIFSIGNALED(status)) {
    // Out of time, or stopped from outside (the kernel out of memory, a
    // shutdown): nothing is known about the files.
    if (!crashed(WTERMSIG(status))) return TrialVerdict{TrialVerdict::Outcome::unfinished};
    if (atStage) return TrialVerdict{TrialVerdict::Outcome::broken, last};
    return std::nullopt;
  }
  const int code = WEXITSTATUS(status);
  if (code == kTrialPassed && last == kTrialUsable) return TrialVerdict{};
  if (code == kTrialOutOfMemory || code == kTrialUnreadable) {
    return TrialVerdict{TrialVerdict::Outcome::unfinished};
  }
  if (atStage) return TrialVerdict{TrialVerdict::Outcome::broken, last};
  // It never reached its first stage: the program could not run.
  return std::nullopt;
}

std::optional<TrialVerdict> ModelTrials::decide(const TrialSubject& subject) const {
  // The files as they were tried: one replaced meanwhile gets a trial of
  // its own.
  std::optional<std::string> file = verdictFile(subject);
  std::optional<TrialVerdict> verdict = tryOnce(subject);
  if (!verdict) return std::nullopt;
  if (verdict->outcome == TrialVerdict::Outcome::broken) {
    // Only a failure that the files cause comes back the same.
    std::optional<TrialVerdict> again = tryOnce(subject);
    if (!again || again->outcome != verdict->outcome || again->stage != verdict->stage) {
      verdict = TrialVerdict{TrialVerdict::Outcome::unfinished};
    }
  }
  bool keep = verdict->usable() ||
              (verdict->outcome == TrialVerdict::Outcome::broken && !resourceLimited());
  if (keep && file) kept_.write(XdgBase::cache, *file, kVerdictKind, verdict->line() + "\n");
  return verdict;
}

bool announceStage(std::string_view stage, const std::vector<std::string>& files) {
  writeLine(stage);
  for (const auto& file : files) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

std::optional<int> runModelTrialCommand(const std::vector<std::string>& arguments,
                                        const std::vector<EngineTrial>& engines) {
  if (arguments.size() < 2) return std::nullopt;
  const bool once = arguments[1] == kModelTrialOnceCommand;
  if (!once && arguments[1] != kModelTrialCommand) return std::nullopt;
  const EngineTrial* engine = arguments.size() >= 3 ? engineNamed(engines, arguments[2]) : nullptr;
  if (!engine) return 2;
  const std::vector<std::string> parts(arguments.begin() + 3, arguments.end());
  if (once) {
    // Nobody reads a verdict once the process that asked for it has gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::alarm(kModelTrialSeconds);
    // Our own allocations fail as the library's do: the memory, not the
    // files (an uncaught exception would abort, which reads as a crash).
    try {
      return engine->body(parts);
    } catch (const std::bad_alloc&) {
      return kTrialOutOfMemory;
    }
  }
  // The process that asked may be gone by the time the verdict is known:
  // it is kept all the same. Two trials and the time to keep the verdict.
  ::signal(SIGPIPE, SIG_IGN);
  ::alarm(2 * kModelTrialSeconds + 10);
  // The run that asked loads and decodes meanwhile: it comes first.
  errno = 0;
  if (::nice(10) == -1 && errno != 0) errno = 0;
  const TrialSubject subject{engine->engine, engine->stages, parts, engine->fingerprint(parts)};
  ModelTrials trials("/proc/self/exe", KeptFiles::fromEnvironment());
  std::optional<TrialVerdict> verdict = trials.decide(subject);
  if (verdict) writeAll(STDOUT_FILENO, verdict->line() + "\n");
  return 0;
}

}  // namespace velmora
