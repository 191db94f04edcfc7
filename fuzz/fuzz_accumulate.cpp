// libFuzzer target: the replay line handling of `accumulate` and the
// transcript behind it, on arbitrary bytes. Built and run by `make fuzz`.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/accumulate.h"
#include "events/event.h"
#include "transcript/transcript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  velmora::Transcript replayed;
  velmora::Transcript raw;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    if (auto parsed = velmora::parseReplayLine(line)) {
      replayed.add(parsed->text, parsed->end);
      (void)velmora::serializeEvent(velmora::Event{{"text", replayed.text()}});
    }
    // The transcript also takes texts that no JSON parser vetted.
    raw.add(line, !line.empty() && line[0] % 2);
    (void)raw.text();
    start = end + 1;
  }
  return 0;
}
