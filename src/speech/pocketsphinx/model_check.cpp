#include "speech/pocketsphinx/model_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <vector>

#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/user_files.h"

extern char** environ;

namespace velmora {
namespace {

constexpr std::string_view kHeader = "velmora-dictation model trial 1\n";
constexpr std::string_view kBroken = "broken ";

const std::string_view kStages[] = {kStageAcousticModel, kStageDictionary, kStageLanguageModel,
                                    kStageWords};

bool isStage(std::string_view line) {
  return std::find(std::begin(kStages), std::end(kStages), line) != std::end(kStages);
}

// What the loader does on a damaged file, as opposed to being stopped.
bool crashed(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
         signal == SIGABRT;
}

// Every file of the model, as it is now: a changed file is a new model.
std::optional<std::string> cachePath(const SpeechModel& model) {
  auto cache = cacheDirectory();
  if (!cache) return std::nullopt;
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(model.acousticModel, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
  if (error) return std::nullopt;
  std::sort(files.begin(), files.end());
  files.push_back(model.languageModel);
  files.push_back(model.dictionary);
  std::string key(kHeader);
  for (const auto& file : files) {
    auto identity = fileIdentity(file);
    if (!identity) return std::nullopt;
    key += *identity + '\n';
  }
  return *cache + "/model-trials/" + fileKey(key);
}

void remember(const std::optional<std::string>& path, const ModelVerdict& verdict) {
  if (!path || verdict.outcome == ModelVerdict::Outcome::unfinished) return;
  std::string line =
      verdict.usable() ? std::string(kTrialUsable) : std::string(kBroken) + verdict.stage;
  replaceFile(*path, std::string(kHeader) + line + '\n');
}

// Runs the trial with its stdout on a pipe; the last line the child wrote
// and how it ended, or nothing when it could not be started.
std::optional<std::pair<std::string, int>> runTrial(const std::string& program,
                                                    const SpeechModel& model) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Signals ignored or blocked here (SIGPIPE, the main loop's) are the
  // child's own again: it must die when its reader goes away.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // A group of its own: Ctrl-C in the terminal is a stop request for this
  // process, not a verdict on the model.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> arguments{program, std::string(kModelTrialCommand),
                                     model.acousticModel, model.languageModel,
                                     model.dictionary};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }

  std::string written;
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written.append(buffer, static_cast<size_t>(n));
  }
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
  if (stage == kStageWords) {
    return prefix + " cannot recognise any word: its dictionary (" + model.dictionary +
           ") has none of the words of its language model (" + model.languageModel + ").";
  }
  if (stage == kStageDictionary) {
    return prefix + " could not be loaded: its dictionary (" + model.dictionary + ") is damaged.";
  }
  if (stage == kStageLanguageModel) {
    return prefix + " could not be loaded: its language model (" + model.languageModel +
           ") is damaged.";
  }
  return prefix + " could not be loaded: its acoustic model (" + model.acousticModel +
         ") is damaged.";
}

std::optional<ModelVerdict> ModelCheck::remembered(const SpeechModel& model) const {
  auto path = cachePath(model);
  if (!path) return std::nullopt;
  auto text = readSmallFile(*path, 256);
  if (!text || !text->starts_with(kHeader) || !text->ends_with('\n')) return std::nullopt;
  std::string_view line(*text);
  line.remove_prefix(kHeader.size());
  line.remove_suffix(1);
  if (line == kTrialUsable) return ModelVerdict{};
  if (line.starts_with(kBroken) && isStage(line.substr(kBroken.size()))) {
    return ModelVerdict{ModelVerdict::Outcome::broken, std::string(line.substr(kBroken.size()))};
  }
  return std::nullopt;
}

std::optional<ModelVerdict> ModelCheck::run(const SpeechModel& model) const {
  // The files as they were tried: one replaced meanwhile gets a trial of its own.
  std::optional<std::string> path = cachePath(model);
  auto trial = runTrial(program_, model);
  if (!trial) return std::nullopt;
  auto [last, status] = *trial;
  ModelVerdict verdict;
  if (WIFSIGNALED(status) && !crashed(WTERMSIG(status))) {
    // Out of time, or stopped from outside (the kernel out of memory, a
    // shutdown): no verdict to keep, the next run tries again.
    verdict.outcome = ModelVerdict::Outcome::unfinished;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && last == kTrialUsable) {
    verdict.outcome = ModelVerdict::Outcome::usable;
  } else if (isStage(last)) {
    verdict = ModelVerdict{ModelVerdict::Outcome::broken, last};
  } else {
    // It never reached its first stage: the program could not run.
    return std::nullopt;
  }
  remember(path, verdict);
  return verdict;
}

}  // namespace velmora
