#include "speech/kept_builds.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>

#include "system/self_process.h"
#include "system/threads.h"

namespace velmora {

bool startKeptBuild(const std::string& program, const std::string& name,
                    const std::vector<std::string>& arguments) {
  std::vector<std::string> command{std::string(kKeptBuildCommand), name};
  command.insert(command.end(), arguments.begin(), arguments.end());
  auto started = spawnSelf(program, command);
  if (!started) return false;
  // Collected, so that it leaves no zombie while this process lives on.
  const pid_t pid = started->first;
  const int output = started->second;
  if (!startThread([pid, output] { collectChild(pid, output); }, {})) {
    // No thread to wait: once this process ends, the child is reparented
    // and collected by the system.
    ::close(output);
  }
  return true;
}

std::optional<int> runKeptBuildCommand(const std::vector<std::string>& arguments,
                                       const std::vector<KeptBuild>& builds) {
  if (arguments.size() < 3 || arguments[1] != kKeptBuildCommand) return std::nullopt;
  for (const KeptBuild& build : builds) {
    if (build.name != arguments[2]) continue;
    ::signal(SIGPIPE, SIG_IGN);
    ::alarm(kKeptBuildSeconds);
    // The run that asked comes first.
    errno = 0;
    if (::nice(10) == -1 && errno != 0) errno = 0;
    try {
      return build.body({arguments.begin() + 3, arguments.end()});
    } catch (const std::bad_alloc&) {
      return 255;  // as the libraries end on a failed allocation
    }
  }
  return 2;
}

}  // namespace velmora
