#include "platform/posix_process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace velmora {

PosixProcess::PosixProcess() {
  // Before anything is written: every event line must reach the host as
  // soon as its line feed is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void PosixProcess::writeOut(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void PosixProcess::writeErr(std::string_view line) {
  // One write keeps lines from the capture thread and the main thread whole.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool PosixProcess::readLine(std::string& line) {
  // getline(3) keeps a last line without a terminator; it answers -1 at the
  // end of input and on a read error alike, which callers treat the same.
  ssize_t n = ::getline(&buffer_, &capacity_, stdin);
  if (n < 0) return false;
  if (n > 0 && buffer_[n - 1] == '\n') --n;
  line.assign(buffer_, static_cast<size_t>(n));
  return true;
}

void PosixProcess::detach(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

void PosixProcess::terminate(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace velmora
