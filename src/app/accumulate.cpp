#include "app/accumulate.h"

#include <nlohmann/json.hpp>

#include "events/errors.h"
#include "events/event.h"
#include "system/process.h"
#include "transcript/transcript.h"

namespace velmora {
namespace {

using json = nlohmann::json;

// Reads only the top-level "text" and "end" members as the parser goes:
// no document tree is built, so a huge or deeply nested line costs no
// more memory than its strings. Of repeated keys the last one counts, and
// a member of the wrong type takes its default.
class ReplayLineReader : public nlohmann::json_sax<json> {
 public:
  ReplayLine line;

  bool null() override { return value(nullptr, nullptr); }
  bool boolean(bool v) override { return value(nullptr, &v); }
  bool number_integer(number_integer_t) override { return value(nullptr, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return value(nullptr, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return value(nullptr, nullptr); }
  bool string(string_t& v) override { return value(&v, nullptr); }
  bool binary(binary_t&) override { return value(nullptr, nullptr); }
  bool start_object(std::size_t) override {
    if (depth_ > 0 && !value(nullptr, nullptr)) return false;
    ++depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!value(nullptr, nullptr)) return false;
    ++depth_;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& key) override {
    if (depth_ == 1)
      member_ = key == "text" ? Member::text : key == "end" ? Member::end : Member::other;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Member { other, text, end };

  // One value starts: a string or a boolean (the pointers), or any other
  // kind. At depth 0 anything but an object ends the parse.
  bool value(string_t* text, const bool* flag) {
    if (depth_ == 0) return false;
    if (depth_ == 1) {
      if (member_ == Member::text) line.text = text ? std::move(*text) : std::string();
      if (member_ == Member::end) line.end = flag ? *flag : false;
      member_ = Member::other;
    }
    return true;
  }

  size_t depth_ = 0;
  Member member_ = Member::other;
};

}  // namespace

std::optional<ReplayLine> parseReplayLine(std::string_view line) {
  ReplayLineReader reader;
  if (!json::sax_parse(line.begin(), line.end(), &reader)) return std::nullopt;
  return reader.line;
}

int accumulate(Process& process) {
  Transcript transcript;
  std::string line;
  size_t number = 0;
  for (;;) {
    const Process::LineRead read = process.readBoundedLine(line, kLongestReplayLine);
    if (read == Process::LineRead::end) break;
    ++number;
    if (read == Process::LineRead::tooLong) {
      process.writeErr("accumulate: line " + std::to_string(number) + " is longer than " +
                       std::to_string(kLongestReplayLine >> 20) + " MiB; skipped\n");
      continue;
    }
    std::optional<ReplayLine> replay = parseReplayLine(line);
    if (!replay) continue;
    transcript.add(replay->text, replay->end);
    if (!emit(process, Event{{"text", transcript.text()}})) return kExitOutputClosed;
  }
  return kExitOk;
}

}  // namespace velmora
