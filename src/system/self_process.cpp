#include "system/self_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "system/file_io.h"

extern char** environ;

namespace velmora {
namespace {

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

}  // namespace

std::optional<std::pair<pid_t, int>> spawnSelf(const std::string& program,
                                               const std::vector<std::string>& arguments) {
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
  std::vector<std::string> whole{program};
  whole.insert(whole.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(whole.size() + 1);
  for (auto& argument : whole) argv.push_back(argument.data());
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

std::optional<std::pair<std::string, int>> collectChild(pid_t pid, int output) {
  std::string written = readAll(output, 1 << 16).value_or("");
  ::close(output);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!written.empty() && written.back() == '\n') written.pop_back();
  return std::pair(written.substr(written.rfind('\n') + 1), status);
}

}  // namespace velmora
