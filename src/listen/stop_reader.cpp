/*
 * Recognizes a stop line and blocks the calling thread, skipping other lines, until one arrives or
 * `readLine` reports no more.
 */
#include "listen/stop_reader.h"

#include "system/process.h"
#include "transcript/unicode_text.h"

namespace velmora {

bool isStopLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return text::trimBlanks(line) == "stop";
}

void waitForStopRequest(Process& process) {
  std::string line;
  while (process.readLine(line)) {
    if (isStopLine(line)) return;
  }
}

}  // namespace velmora
