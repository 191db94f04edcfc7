#pragma once

#include "platform/process.h"

namespace velmora {

// The real standard streams: stdout through stdio (line-buffered, flushed
// per line), stderr through write(2), stdin through stdio.
class PosixProcess final : public Process {
 public:
  PosixProcess();
  void writeOut(std::string_view line) override;
  void writeErr(std::string_view line) override;
  bool readLine(std::string& line) override;
  void detach(std::function<void()> body) override;

 protected:
  void terminate(int status) override;

 private:
  // getline(3)'s buffer, reused across lines and never freed: the process
  // ends through _exit.
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace velmora
