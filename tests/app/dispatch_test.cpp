// The command front end through the real executable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_tool.h"

namespace velmora {
namespace {

using nlohmann::json;

// json::parse takes one value and throws on anything left over, so a second output line fails the
// test even though the count is a soft check.
json onlyLine(const testing::ToolRun& run) {
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  return json::parse(run.out);
}

// There is no case folding and no search past the first argument: "Status" and a leading --locale
// are both refused, with the offending entry at the end of the message.
TEST(Dispatch, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"Status"}, "Unknown command: Status"},
      {{"LISTEN"}, "Unknown command: LISTEN"},
      {{""}, "Unknown command: "},
      {{"--locale", "de-DE", "status"}, "Unknown command: --locale"},
      {{"--debug", "listen"}, "Unknown command: --debug"},
      {{"Accumulate"}, "Unknown command: Accumulate"},
      {{"dictate/now"}, "Unknown command: dictate/now"},
  };
  for (const auto& c : cases) {
    auto run = testing::runTool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    json line = onlyLine(run);
    EXPECT_EQ(line, (json{{"type", "error"}, {"code", "usage"}, {"message", c.message}}));
  }
  // The solidus goes out escaped.
  EXPECT_NE(testing::runTool({"dictate/now"}).out.find("dictate\\/now"), std::string::npos);
}

// 0xFF and 0xFE never occur in UTF-8, so the message has no JSON form; the exit status must not
// depend on the line being written.
TEST(Dispatch, UsageErrorThatCannotBeWrittenStillExitsTwo) {
  auto run = testing::runTool({"\xff\xfe"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

TEST(Dispatch, StatusIsChosen) {
  // 5000 entries, all but the first empty, show that a long list does not change the choice.
  std::vector<std::string> many(5000, "");
  many[0] = "status";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"status"}, {"status", "accumulate"}, {"status", "--locale="}, many}) {
    auto run = testing::runTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(onlyLine(run)["type"], "status");
  }
}

// de-DE is unsupported and en-US supported, so the flag tells which of the two options was used.
TEST(Dispatch, FirstLocaleWins) {
  auto english = onlyLine(testing::runTool({"status", "--locale", "en-US", "--locale", "de-DE"}));
  EXPECT_EQ(english["supported"], true);
  auto german = onlyLine(testing::runTool({"status", "--locale", "de-DE", "--locale", "en-US"}));
  EXPECT_EQ(german["supported"], false);
  // No "=" form: the default recognizer is used.
  auto joined = onlyLine(testing::runTool({"status", "--locale=de-DE"}, "", {{"LANG", "C"}}));
  EXPECT_EQ(joined["supported"], true);
}

// The one input line comes back as one output line; the options behind the command do not show.
TEST(Dispatch, AccumulateOnlyAsFirstEntry) {
  auto run = testing::runTool({"accumulate", "--locale", "xx", "--debug"}, "{\"text\":\"hi\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"text\":\"hi\"}\n");
}

}  // namespace
}  // namespace velmora
