#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace velmora::testing {
namespace {

// Starts `program` with pipes for its standard streams (posix_spawn: a
// test binary runs threads, and fork() would copy their locks); the
// streams in `closed` are closed instead.
int spawn(const std::string& program, const std::vector<std::string>& arguments,
          const std::map<std::string, std::string>& env, const std::vector<int>& closed, int& in,
          int& out, int& err) {
  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC leaves the child only the copies made by dup2 below. If it inherited the write end
  // of its own input pipe, it would never see end of input.
  if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool ok = posix_spawn_file_actions_init(&actions) == 0 && posix_spawnattr_init(&attributes) == 0;
  ok = ok && posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0) == 0 &&
       posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1) == 0 &&
       posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2) == 0;
  // File actions run in the order they were added, so these closes undo the dup2 calls above.
  for (int fd : closed) ok = ok && posix_spawn_file_actions_addclose(&actions, fd) == 0;
  // The child starts with the signals it would have from a shell: this
  // process ignores SIGPIPE.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // An empty mask, since the child would otherwise inherit the signals blocked in the calling
  // thread.
  sigemptyset(&none);
  ok = ok && posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
       posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;

  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view e(*entry);
    size_t eq = e.find('=');
    if (eq != std::string_view::npos) environment[std::string(e.substr(0, eq))] = e.substr(eq + 1);
  }
  // Applied after the inherited variables, so a value in env replaces one of the same name.
  for (const auto& [key, value] : env) environment[key] = value;
  std::vector<std::string> envStrings;
  envStrings.reserve(environment.size());
  for (const auto& [key, value] : environment) envStrings.push_back((key + '=').append(value));
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  // The pointers are taken once envStrings is complete: growing the vector afterwards could move
  // the strings and leave envp dangling.
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies = arguments;
  // By convention argv[0] is the program itself.
  copies.insert(copies.begin(), program);
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  ok = ok &&
       posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The child's pipe ends are closed here next: while this process held a write end, reading the
  // output would never reach end of file.
  posix_spawnattr_destroy(&attributes);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  in = inPipe[1];
  out = outPipe[0];
  err = errPipe[0];
  if (!ok) throw std::runtime_error("cannot start " + program);
  return pid;
}

}  // namespace

std::string withoutLateReading(const std::string& err) {
  static constexpr std::string_view kLate =
      "final wait: the last utterance was not read again in time";
  std::string kept;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
    const std::string_view line = std::string_view(err).substr(at, end - at);
    if (!line.starts_with(kLate)) kept += line;
    at = end;
  }
  return kept;
}

const std::string& toolPath() {
  static const std::string path = VELMORA_BINARY;
  return path;
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input,
                const std::map<std::string, std::string>& env) {
  return runProgram(toolPath(), arguments, input, env);
}

ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input, const std::map<std::string, std::string>& env,
                   bool keepOutput) {
  LiveTool tool(program, arguments, env);
  // Fed from another thread: a child that answers as it reads would
  // otherwise stall on a full output pipe while the input is written.
  std::thread feeder([&] {
    tool.write(input);
    tool.closeInput();
  });
  // wait() drains the output while the feeder writes. The feeder uses only in_, which wait() does
  // not touch, so the two threads share no field.
  ToolRun run = tool.wait(keepOutput);
  feeder.join();
  return run;
}

LiveTool::LiveTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& env, const std::vector<int>& closed) {
  ::signal(SIGPIPE, SIG_IGN);
  // Taken before the spawn, so wallSeconds includes the time to start the program.
  start_ = std::chrono::steady_clock::now();
  pid_ = spawn(program, arguments, env, closed, in_, out_, err_);
}

LiveTool::~LiveTool() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

// Returns the next line without its newline; with "a\nb" pending it returns "a" and keeps "b". On
// a timeout, end of file or read error it returns an empty string and sets ok to false, which
// tells this apart from an empty line. An unfinished line stays in pending_.
std::string LiveTool::readLine(double timeoutSeconds, bool* ok) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      if (ok) *ok = true;
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{out_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending_.append(buffer, n);
  }
  if (ok) *ok = false;
  return {};
}

// Gives up quietly when the child no longer reads: with SIGPIPE ignored, write() fails instead of
// killing the test process.
void LiveTool::write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += n;
  }
}

void LiveTool::signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

// A Linux pipe usually holds 64 KiB; a smaller one makes a child whose output is not read block
// much sooner.
void LiveTool::shrinkOutputPipe() { ::fcntl(out_, F_SETPIPE_SZ, 4096); }

// Polls every 10 ms and returns the exit status, -1 if a signal ended the child, or nullopt if it
// is still running at the deadline. It reads no output, so a child stuck on a full pipe does not
// exit meanwhile.
std::optional<int> LiveTool::waitForExit(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

void LiveTool::closeOutput() {
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

// Sends the signal, then polls the pending masks in /proc until its bit clears, for about 5 s at
// most. A child that is gone has no status file to read, which counts as not pending.
void LiveTool::signalDelivered(int signal) {
  this->signal(signal);
  const std::string status = "/proc/" + std::to_string(pid_) + "/status";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(status);
    bool pending = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        // Signal n is bit n - 1: SIGTERM, 15, shows as 0x4000.
        pending = pending || (mask >> (signal - 1)) & 1;
      }
    }
    if (!pending) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void LiveTool::closeInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

ToolRun LiveTool::wait(bool keepOutput) {
  ToolRun run;
  // Read both pipes to the end, together, before waiting, so that the
  // child never blocks on a full pipe.
  run.out = std::move(pending_);
  // outBytes counts the whole output, even the part that is dropped when keepOutput is false.
  run.outBytes = run.out.size();
  pending_.clear();
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = (out_ >= 0) + (err_ >= 0);
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // End of file can arrive as POLLHUP without POLLIN, so it must lead to a read as well.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        if (i == 0) run.outBytes += static_cast<size_t>(n);
        if (i == 1 || keepOutput) sinks[i]->append(buffer, n);
      } else {
        // poll() skips negative descriptors. out_ and err_ keep their values, and the destructor
        // closes them.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  // wait4() reports the usage of this child alone, where RUSAGE_CHILDREN would mix in others
  // already reaped.
  rusage usage{};
  ::wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // User plus system time: 1.5 s and 0.25 s give 1.75.
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakKiB = usage.ru_maxrss;
  return run;
}

TempDir::TempDir() {
  // mkdtemp() replaces the X's in place, so this must be a writable array, not a pointer to a
  // literal.
  char pattern[] = "/tmp/velmora-test.XXXXXX";
  path_ = ::mkdtemp(pattern);
}

TempDir::~TempDir() {
  // With an error_code remove_all() reports failure there instead of throwing, which in a
  // destructor would end the process.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace velmora::testing
