#include "app/accumulate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/run_tool.h"

namespace velmora {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    ASSERT_EQ(line.has_value(), c.text.has_value()) << c.line;
    if (!line) continue;
    EXPECT_EQ(line->text, *c.text) << c.line;
    EXPECT_EQ(line->end, c.end) << c.line;
  }
}

TEST(AccumulateCommand, ReplaysFixtureExactly) {
  std::string fixtures = std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/";
  auto run = testing::runTool({"accumulate", "--locale", "xx", "--debug"},
                              readFile(fixtures + "accumulate.jsonl"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, readFile(fixtures + "accumulate.expected"));
  EXPECT_EQ(run.err, "");
}

TEST(AccumulateCommand, SurvivesHostileInput) {
  std::string huge(10 * 1024 * 1024, 'a');
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string input;
  input += "{\"text\":\"bad \xc3\x28\"}\n";                       // invalid UTF-8
  input += std::string("{\"text\":\"nul\0\"}\n", 15);            // raw NUL byte
  input += std::string("\0\0\0\n", 4);
  input += std::string(100000, '[') + "\n";                       // unbalanced nesting
  input += "{\"deep\":" + deep + ",\"text\":\"deep\"}\n";         // deep but valid
  input += "{\"text\":\"" + huge + "\"}\n";                        // a 10 MB line
  input += "{\"text\":123456789012345678901234567890,\"end\":-0}\n";  // numbers for members
  input += "{\"text\":\"last\"}";                                  // no terminator

  auto run = testing::runTool({"accumulate"}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The blank text of the numbers line changes nothing but still answers;
  // "last" is a fresh start after the huge segment.
  std::string hugeLine = "{\"text\":\"" + huge + "\"}\n";
  std::string expected =
      "{\"text\":\"deep\"}\n" + hugeLine + hugeLine + "{\"text\":\"" + huge + " last\"}\n";
  EXPECT_EQ(run.out.size(), expected.size());
  EXPECT_TRUE(run.out == expected) << run.out.substr(0, 200);
}

TEST(AccumulateCommand, EmptyInputWritesNothing) {
  auto run = testing::runTool({"accumulate"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velmora
