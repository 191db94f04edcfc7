#include "listen/stop_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/process.h"

namespace velmora {
namespace {

bool isBlankScalar(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

}  // namespace

bool isStopLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  int32_t start = 0;
  int32_t end = static_cast<int32_t>(line.size());
  while (start < end) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(bytes, i, end, c);
    if (!isBlankScalar(c)) break;
    start = i;
  }
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(bytes, start, i, c);
    if (!isBlankScalar(c)) break;
    end = i;
  }
  return line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)) == "stop";
}

void waitForStopRequest(Process& process) {
  std::string line;
  while (process.readLine(line)) {
    if (isStopLine(line)) return;
  }
}

}  // namespace velmora
