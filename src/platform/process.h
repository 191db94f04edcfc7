#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// The process's standard streams, its exit and its detached threads.
// Commands talk to the outside world only through this, so tests can run
// them in-process with scripted input and captured output.
class Process {
 public:
  virtual ~Process() = default;

  // Writes `line` (which carries its own line feed) to standard output and
  // flushes it. Called from the main thread only.
  virtual void writeOut(std::string_view line) = 0;

  // Writes `line` to standard error in one write. Any thread.
  virtual void writeErr(std::string_view line) = 0;

  // Reads one line of standard input without its terminator (LF or CRLF is
  // left to the caller to strip). False at end of input or on a read error.
  virtual bool readLine(std::string& line) = 0;

  // Runs `body` on a thread that is never joined.
  virtual void detach(std::function<void()> body) = 0;

  // Ends the process with `status`.
  [[noreturn]] void exit(int status) {
    terminate(status);
    std::abort();  // terminate() never returns
  }

 protected:
  // Flushes what was written and ends the process without running
  // destructors, so that no object is torn down under a live thread.
  virtual void terminate(int status) = 0;
};

}  // namespace velmora
