// The commands through the real executable and its real backends.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/pulse_server.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

// Binary mode keeps the bytes as they are for the exact comparison with the tool's output. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using nlohmann::json;

// The newline count is a soft check that prints the output; json::parse then throws on empty
// output or on a second value, which fails the calling test.
json onlyLine(const testing::ToolRun& run) {
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  return json::parse(run.out);
}

// The first argument is taken as the command exactly as written, so case matters, and an option in
// front is itself the unknown command even with a valid one behind it.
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

// The two bytes are not valid UTF-8, so they cannot go into the JSON message. Output stays empty
// and the exit status alone reports the error.
TEST(Dispatch, UsageErrorThatCannotBeWrittenStillExitsTwo) {
  auto run = testing::runTool({"\xff\xfe"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

// No arguments at all mean status, and entries after the command do not change the choice, be it
// another command's name or 4999 empty strings.
TEST(Dispatch, StatusIsChosen) {
  std::vector<std::string> many(5000, "");
  many[0] = "status";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"status"}, {"status", "accumulate"}, {"status", "--locale="}, many}) {
    auto run = testing::runTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(onlyLine(run)["type"], "status");
  }
}

// The same two locales run in both orders: the first decides, as en-US has a model and de-DE has
// none.
TEST(Dispatch, FirstLocaleWins) {
  auto english = onlyLine(testing::runTool({"status", "--locale", "en-US", "--locale", "de-DE"}));
  EXPECT_EQ(english["supported"], true);
  auto german = onlyLine(testing::runTool({"status", "--locale", "de-DE", "--locale", "en-US"}));
  EXPECT_EQ(german["supported"], false);
  // No "=" form: the default recognizer is used.
  auto joined = onlyLine(testing::runTool({"status", "--locale=de-DE"}, "", {{"LANG", "C"}}));
  EXPECT_EQ(joined["supported"], true);
}

TEST(Dispatch, AccumulateOnlyAsFirstEntry) {
  auto run = testing::runTool({"accumulate", "--locale", "xx", "--debug"}, "{\"text\":\"hi\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "{\"text\":\"hi\"}\n");
}

// Input and expected output are compared byte for byte, so a change in spacing or escaping fails
// too.
TEST(AccumulateCommand, ReplaysFixtureExactly) {
  std::string fixtures = std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/";
  auto run = testing::runTool({"accumulate", "--locale", "xx", "--debug"},
                              readFile(fixtures + "accumulate.jsonl"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, readFile(fixtures + "accumulate.expected"));
  EXPECT_EQ(run.err, "");
}

// Event lines of real `listen` runs over spoken dictations, in each of
// which the recognizer's second reading of an utterance came out shorter
// and with another first word than what had been shown. Replayed as a host
// would (each partial, then the final), they give the final text.
TEST(AccumulateCommand, ReplayOfListenRunsGivesTheFinal) {
  const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/replay/";
  for (const char* name : {"clean-dictation-00", "clean-voices-03", "noisy-dictation-01",
                           "noisy-dictation-02", "noisy-dictation-04", "noisy-dictation-06"}) {
    std::istringstream lines(readFile(folder + name + ".jsonl"));
    std::string input;
    std::string final;
    size_t partials = 0;
    for (std::string line; std::getline(lines, line);) {
      json event = json::parse(line);
      if (event["type"] == "partial") {
        input += json{{"text", event["text"]}, {"end", false}}.dump() + "\n";
        ++partials;
      } else if (event["type"] == "final") {
        final = event["text"];
        input += json{{"text", final}, {"end", true}}.dump() + "\n";
      }
    }
    ASSERT_GT(partials, 20U) << name;
    auto run = testing::runTool({"accumulate"}, input);
    EXPECT_EQ(run.status, 0) << name;
    ASSERT_FALSE(run.out.empty()) << name;
    std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
    EXPECT_EQ(json::parse(last)["text"], final) << name;
  }
}

TEST(AccumulateCommand, SurvivesHostileInput) {
  std::string huge(size_t{10} << 20, 'a');
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string input;
  input += "{\"text\":\"bad \xc3\x28\"}\n";            // invalid UTF-8
  input += std::string("{\"text\":\"nul\0\"}\n", 15);  // raw NUL byte
  input += std::string("\0\0\0\n", 4);
  input += std::string(100000, '[') + "\n";                           // unbalanced nesting
  input += "{\"deep\":" + deep + ",\"text\":\"deep\"}\n";             // deep but valid
  input += "{\"text\":\"" + huge + "\"}\n";                           // a 10 MB line
  input += "{\"text\":123456789012345678901234567890,\"end\":-0}\n";  // numbers for members
  input += "{\"text\":\"last\"}";                                     // no terminator

  auto run = testing::runTool({"accumulate"}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The blank text of the numbers line changes nothing but still answers;
  // "last" is a fresh start after the huge segment.
  std::string hugeLine = "{\"text\":\"" + huge + "\"}\n";
  // Four answers: the longer huge text replaces "deep" because that segment was not ended; the
  // numbers line repeats it; "last" is shorter with another first word, so the huge text is
  // committed and the two are joined by a space.
  std::string expected =
      "{\"text\":\"deep\"}\n" + hugeLine + hugeLine + "{\"text\":\"" + huge + " last\"}\n";
  EXPECT_EQ(run.out.size(), expected.size());
  // EXPECT_EQ would print both strings of some 30 MB on failure; this shows the first 200 bytes.
  EXPECT_TRUE(run.out == expected) << run.out.substr(0, 200);
}

// A line longer than the replay reads is skipped with one line on standard
// error, and the lines after it still count; under a memory limit that
// the line's copies would have broken (a 64 MB line took over 500 MB).
TEST(AccumulateCommand, SkipsALineTooLongToHold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  const std::string input = "{\"text\":\"first\"}\n{\"text\":\"" +
                            std::string(size_t{64} << 20, 'a') + "\"}\n{\"text\":\"after\"}\n";
  auto run = testing::runProgram(
      "/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" accumulate", testing::toolPath()}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "accumulate: line 2 is longer than 16 MiB; skipped\n");
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "{\"text\":\"first\"}\n");
  EXPECT_NE(run.out.find("after"), std::string::npos) << run.out;
}

TEST(AccumulateCommand, EmptyInputWritesNothing) {
  auto run = testing::runTool({"accumulate"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// The status command with the real recognizer and audio server.
TEST(StatusCommand, RealBackends) {
  struct Case {
    std::vector<std::string> args;
    bool supported;
    std::string locale;
  } cases[] = {
      {{"status"}, true, "en-US"},
      {{"status", "--locale", "en_US"}, true, "en-US"},
      {{"status", "--locale", "en-us"}, true, "en-US"},
      {{"status", "--locale", "de-DE"}, false, ""},
      // Regions without a model of their own are served by the language's.
      {{"status", "--locale", "en-GB"}, true, "en-US"},
      {{"status", "--locale", "en_AU.UTF-8"}, true, "en-US"},
      {{"status", "--locale=de-DE"}, true, "en-US"},
  };
  for (const auto& c : cases) {
    // The environment is fixed so that the host's locale cannot choose the recognizer. In POSIX,
    // LC_ALL and LC_MESSAGES take precedence over LANG, and an empty value counts as unset.
    auto run = testing::runTool(c.args, "", {{"LANG", "C"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
    EXPECT_EQ(run.status, 0);
    json line = json::parse(run.out);
    // The lookups below would not notice an added member; the count does.
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line["type"], "status");
    EXPECT_EQ(line["supported"], c.supported);
    EXPECT_EQ(line["onDevice"], c.supported);
    EXPECT_EQ(line["locale"], c.locale);
    EXPECT_TRUE(line["speech"].is_string());
    EXPECT_TRUE(line["mic"].is_string());
    EXPECT_EQ(line["speech"], "authorized");
  }
}

// A server that cannot be reached still reads as authorized, while the locked one gives denied.
TEST(StatusCommand, MicrophoneWordFollowsTheServer) {
  auto none =
      json::parse(testing::runTool({"status"}, "", {{"PULSE_SERVER", "unix:/nonexistent"}}).out);
  EXPECT_EQ(none["mic"], "authorized");
  // The skip comes after the first half, which needs no server and so runs regardless.
  if (testing::lockedServer().empty()) GTEST_SKIP() << "needs the private audio server";
  auto locked = json::parse(
      testing::runTool({"status"}, "", {{"PULSE_SERVER", testing::lockedServer()}}).out);
  EXPECT_EQ(locked["mic"], "denied");
}

}  // namespace
}  // namespace velmora
