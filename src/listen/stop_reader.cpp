#include "listen/stop_reader.h"

#include <unicode/uchar.h>

#include "platform/process.h"
#include "transcript/unicode_text.h"

namespace velmora {
bool isStopLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Blanks and tabs around the word, not line breaks.
  auto blank = [](char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
  };
  return text::trimIf(line, blank) == "stop";
}

void waitForStopRequest(Process& process) {
  std::string line;
  while (process.readLine(line)) {
    if (isStopLine(line)) return;
  }
}

}  // namespace velmora
