#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// The process's standard streams and its detached threads. Commands talk
// to the outside world only through this, so tests can run them in-process
// with scripted input and captured output. Ending the process is not here:
// commands return a status, and only `main` exits.
class Process {
 public:
  virtual ~Process() = default;

  // Writes `line` (which carries its own line feed) to standard output and
  // flushes it. Called from the main thread only.
  virtual void writeOut(std::string_view line) = 0;

  // Writes `line` to standard error in one write. Any thread.
  virtual void writeErr(std::string_view line) = 0;

  // Reads one line of standard input without its line feed (a carriage
  // return before it is left to the caller). False at end of input or on a
  // read error.
  virtual bool readLine(std::string& line) = 0;

  // Runs `body` on a thread that is never joined.
  virtual void detach(std::function<void()> body) = 0;
};

}  // namespace velmora
