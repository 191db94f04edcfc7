#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

struct ToolRun {
  std::string out;
  std::string err;
  size_t outBytes = 0;  // kept or not
  int status = -1;      // exit status, or -1 when killed by a signal
  // What the child used, from its start to its end.
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;
};

// The executable that this build made.
const std::string& toolPath();

// `err` without the line that a run writes when the last utterance's
// second reading came too late for the final wait: whether it does is a
// matter of how busy the machine is (and how slow a sanitized build),
// which the tests that read standard error do not control; the pipeline's
// own tests check when it is written.
std::string withoutLateReading(const std::string& err);

// Runs `program` with `arguments` (the program name is added), feeding
// `input` on standard input and closing it; `env` is added to the
// environment. Waits for the process to end.
// Standard output is only counted when `keepOutput` is false.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& input = "",
                   const std::map<std::string, std::string>& env = {}, bool keepOutput = true);

// runProgram() on the executable that this build made.
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input = "",
                const std::map<std::string, std::string>& env = {});

// A child process whose standard input stays open for the caller to write,
// and whose output is read line by line as it comes.
class LiveTool {
 public:
  LiveTool(const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& env = {})
      : LiveTool(toolPath(), arguments, env) {}
  // `closed`: standard streams (0, 1, 2) that the child starts without.
  LiveTool(const std::string& program, const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& env = {}, const std::vector<int>& closed = {});
  ~LiveTool();

  // The next line of standard output without its line feed; empty with
  // `ok` false at the end of output or after `timeoutSeconds`.
  std::string readLine(double timeoutSeconds, bool* ok = nullptr);
  void write(const std::string& text);
  void closeInput();
  // The reader side of standard output: a pipe of one page, or none.
  void shrinkOutputPipe();
  void closeOutput();
  // Waits for the child to end without reading its output: its exit status
  // (-1 for a signal), or nothing after `timeoutSeconds`.
  std::optional<int> waitForExit(double timeoutSeconds);
  int pid() const { return pid_; }
  // Sends `signal` to the child.
  void signal(int signal);
  // Sends `signal` and waits until it is no longer pending: a second one
  // sent after that is not merged into it.
  void signalDelivered(int signal);
  // Waits for the end; collects the rest of both outputs (standard output
  // only counted when `keepOutput` is false).
  ToolRun wait(bool keepOutput = true);

 private:
  std::chrono::steady_clock::time_point start_;
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
};

// A fresh directory under /tmp, removed with everything in it at
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace velmora::testing
