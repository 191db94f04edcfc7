#include "system/posix_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    makeStandardOutputWaitFree();
  }

  bool writeOut(std::string_view line) override {
    while (!line.empty()) {
      OutWrite done = writeOutNow(line);
      if (done.readerGone) return false;
      line.remove_prefix(done.written);
      if (line.empty()) break;
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
    }
    return true;
  }

  OutWrite writeOutNow(std::string_view data) override {
    OutWrite done;
    while (done.written < data.size()) {
      const char* at = data.data() + done.written;
      size_t left = data.size() - done.written;
      ssize_t n = socket_ ? ::send(STDOUT_FILENO, at, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(STDOUT_FILENO, at, left);
      if (n > 0) {
        done.written += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // EAGAIN: the reader lags. Any other error (EPIPE above all) means
        // nothing written here will ever be read.
        done.readerGone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
    }
    return done;
  }

  void whenOut(MainLoop& loop, MainLoop::Readiness readiness, MainLoop::Task task) override {
    // Only a pipe or a socket tells that its reader went away; a terminal
    // or a file has none to lose.
    if (readiness == MainLoop::Readiness::failed && !pipeOrSocket_) return;
    loop.whenReady(STDOUT_FILENO, readiness, std::move(task));
  }

  bool errIsTerminal() const override { return ::isatty(STDERR_FILENO) == 1; }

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

  LineRead readBoundedLine(std::string& line, size_t longest) override {
    line.clear();
    bool tooLong = false;
    bool any = false;
    ::flockfile(stdin);
    for (int c; (c = ::getc_unlocked(stdin)) != EOF;) {
      any = true;
      if (c == '\n') break;
      if (line.size() < longest) {
        line.push_back(static_cast<char>(c));
      } else {
        tooLong = true;
      }
    }
    ::funlockfile(stdin);
    if (!any) return LineRead::end;
    if (!tooLong) return LineRead::line;
    line.clear();
    line.shrink_to_fit();
    return LineRead::tooLong;
  }

  bool detach(std::function<void()> body, std::function<void(const std::string&)> failed) override {
    return startThread(std::move(body), std::move(failed));
  }

 private:
  // Event lines are written from the main loop, which must never wait on a
  // host that stops reading: standard output gets a description of its
  // own in non-blocking mode. It is opened anew rather than changed, since
  // the description is shared with the parent (a shell's terminal, say).
  // A socket is written with MSG_DONTWAIT instead; a regular file never
  // makes a writer wait.
  void makeStandardOutputWaitFree() {
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0) return;
    pipeOrSocket_ = S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode);
    if (S_ISSOCK(st.st_mode)) {
      socket_ = true;
      return;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return;
    int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    // dup2 leaves close-on-exec off on standard output, as it was.
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }

  bool socket_ = false;
  bool pipeOrSocket_ = false;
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
  // Standard output is written directly, never through stdio: nothing of
  // it waits here, and a host that stopped reading cannot hold up the end.
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace velmora
