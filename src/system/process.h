#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "system/main_loop.h"

namespace velmora {

// The process's standard streams and its detached threads. Commands talk
// to the outside world only through this, so tests can run them in-process
// with scripted input and captured output. Ending the process is not here:
// commands return a status, and only `main` exits.
class Process {
 public:
  virtual ~Process() = default;

  // Writes `line` (which carries its own line feed) to standard output,
  // waiting for the reader as long as it takes. False when the reader is
  // gone. For commands that have nothing else to do meanwhile.
  virtual bool writeOut(std::string_view line) = 0;

  // What a write that does not wait managed.
  struct OutWrite {
    size_t written = 0;       // bytes taken; fewer than given when the reader lags
    bool readerGone = false;  // nobody reads standard output any more
  };
  // Writes as much of `data` to standard output as it takes now, without
  // waiting. From the main loop only.
  virtual OutWrite writeOutNow(std::string_view data) = 0;

  // Runs `task` on `loop` once standard output takes more, or once its
  // reader is gone (`failed`: only the latter, also while nothing is
  // written).
  virtual void whenOut(MainLoop& loop, MainLoop::Readiness readiness, MainLoop::Task task) = 0;

  // Writes `line` to standard error in one write. Any thread.
  virtual void writeErr(std::string_view line) = 0;

  // Whether standard error is a terminal, where progress can be redrawn
  // in place rather than written as lines.
  virtual bool errIsTerminal() const { return false; }

  // Reads one line of standard input without its line feed (a carriage
  // return before it is left to the caller). False at end of input or on a
  // read error.
  virtual bool readLine(std::string& line) = 0;

  // What readBoundedLine() found.
  enum class LineRead { line, tooLong, end };
  // The same, keeping at most `longest` bytes: a longer line is read to
  // its end and dropped (`tooLong`, `line` left empty), so that one line
  // never takes more memory than that. `end` at end of input or on a read
  // error.
  virtual LineRead readBoundedLine(std::string& line, size_t longest) {
    if (!readLine(line)) return LineRead::end;
    if (line.size() <= longest) return LineRead::line;
    line.clear();
    return LineRead::tooLong;
  }

  // Runs `body` on a thread that is never joined (see startThread);
  // `failed` gets what it throws, on that thread. False when no thread
  // could be started.
  [[nodiscard]] virtual bool detach(std::function<void()> body,
                                    std::function<void(const std::string&)> failed) = 0;
};

}  // namespace velmora
