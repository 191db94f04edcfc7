#include "app/status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_process.h"
#include "fakes/fake_speech.h"
#include "fakes/manual_main_loop.h"
#include "support/pulse_server.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

using nlohmann::json;

struct StatusRun {
  FakeProcess process;
  ManualMainLoop loop;
  FakeSpeech speech;
  FakeCapture capture;

  json run(std::vector<std::string> args) {
    args.insert(args.begin(), "velmora-dictation");
    EXPECT_EQ(velmora::run(Services{process, loop, speech, capture}, args), 0);
    return json::parse(process.out);
  }
};

TEST(Status, ReportsRecognizerAndPermissions) {
  StatusRun r;
  r.speech.recognizer = std::make_shared<FakeRecognizer>(r.loop);
  r.speech.recognizer->onDevice = false;
  r.speech.recognizer->tag = "fr-FR";
  r.speech.permission = Permission::restricted;
  r.capture.permission = Permission::denied;
  EXPECT_EQ(r.run({"status", "--locale", "fr"}),
            (json{{"type", "status"}, {"supported", true}, {"onDevice", false},
                  {"locale", "fr-FR"}, {"speech", "restricted"}, {"mic", "denied"}}));
  EXPECT_EQ(r.speech.askedLocale, "fr");
}

TEST(Status, NoRecognizerIsNotAnError) {
  StatusRun r;
  r.speech.permission = Permission::notDetermined;
  EXPECT_EQ(r.run({}), (json{{"type", "status"}, {"supported", false}, {"onDevice", false},
                              {"locale", ""}, {"speech", "notDetermined"}, {"mic", "authorized"}}));
  EXPECT_EQ(r.speech.askedLocale, std::nullopt);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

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
    auto run = testing::runTool(c.args, "", {{"LANG", "C"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
    EXPECT_EQ(run.status, 0);
    json line = json::parse(run.out);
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

TEST(StatusCommand, MicrophoneWordFollowsTheServer) {
  auto none = json::parse(testing::runTool({"status"}, "", {{"PULSE_SERVER", "unix:/nonexistent"}}).out);
  EXPECT_EQ(none["mic"], "authorized");
  if (testing::lockedServer().empty()) GTEST_SKIP() << "needs the private audio server";
  auto locked = json::parse(testing::runTool({"status"}, "", {{"PULSE_SERVER", testing::lockedServer()}}).out);
  EXPECT_EQ(locked["mic"], "denied");
}

}  // namespace
}  // namespace velmora
