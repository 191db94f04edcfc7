/*
 * Checks how one line of replay input becomes a text and an end flag, or is dropped, by passing a
 * table of lines to parseReplayLine.
 */
#include "app/accumulate.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// An object with missing or wrongly typed members is kept, with empty text and false in their
// place; what is not one well-formed object is dropped. Of a repeated member the last counts: 7
// after "a" gives empty text.
TEST(ReplayLine, MembersAndFallbacks) {
  struct Case {
    std::string line;
    std::optional<std::string> text;  // nothing: the line is dropped
    bool end;
  } cases[] = {
      {R"({"text":"hi","end":true})", "hi", true},
      {R"({"end":false,"text":"hi"})", "hi", false},
      {R"({})", "", false},
      {R"({"text":5,"end":1})", "", false},
      {R"({"text":["a"],"end":{"x":true}})", "", false},
      {R"({"text":"a","text":7})", "", false},
      {R"({"nested":{"text":"inner","end":true}})", "", false},
      {R"(  {"text":"padded"}  )", "padded", false},
      {"{\"text\":\"crlf\"}\r", "crlf", false},
      {"", std::nullopt, false},
      {"[]", std::nullopt, false},
      {"\"text\"", std::nullopt, false},
      {"null", std::nullopt, false},
      {"{\"text\":\"a\"} {}", std::nullopt, false},
      {"{\"text\":\"\xff\"}", std::nullopt, false},
      {std::string("{\"text\":\"a\0b\"}", 14), std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto line = parseReplayLine(c.line);
    // A mismatch must end the test here, since c.text is dereferenced below.
    ASSERT_EQ(line.has_value(), c.text.has_value()) << c.line;
    if (!line) continue;
    EXPECT_EQ(line->text, *c.text) << c.line;
    EXPECT_EQ(line->end, c.end) << c.line;
  }
}

}  // namespace
}  // namespace velmora
