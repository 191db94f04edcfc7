#include "system/posix_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "system/file_io.h"
#include "system/threads.h"

namespace velmora {
namespace {

class PosixProcess final : public Process {
 public:
  PosixProcess() {
    // A standard stream that the parent closed is opened on /dev/null:
    // otherwise the next file opened would take its number, and standard
    // input would read a recording, or event lines would land in one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      }
    }
    // A reader that goes away (the host, or a FIFO being recorded into) is
    // an error for the writer to handle, not a reason to die.
    ::signal(SIGPIPE, SIG_IGN);
    // Before anything is written: every event line must reach the host as
    // soon as its line feed is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  }

  void writeOut(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  void writeErr(std::string_view line) override {
    // One write keeps lines from the capture thread and the main thread
    // whole.
    writeAll(STDERR_FILENO, line);
  }

  bool readLine(std::string& line) override {
    // getline(3) keeps a last line without a terminator; it answers -1 at
    // the end of input and on a read error alike, which callers treat the
    // same.
    ssize_t n = ::getline(&buffer_, &capacity_, stdin);
    if (n < 0) return false;
    if (n > 0 && buffer_[n - 1] == '\n') --n;
    line.assign(buffer_, static_cast<size_t>(n));
    return true;
  }

  void detach(std::function<void()> body) override {
    startThread(std::move(body),
                [this](const std::string& what) { writeErr("thread failed: " + what + "\n"); });
  }

 private:
  // getline(3)'s buffer, reused across lines and never freed.
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace

Process& posixProcess() {
  static Process* process = new PosixProcess();
  return *process;
}

void exitProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace velmora
