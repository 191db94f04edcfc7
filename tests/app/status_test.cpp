#include "app/status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/entry.h"
#include "platform/fake_capture.h"
#include "platform/fake_process.h"
#include "platform/fake_speech.h"
#include "platform/manual_main_loop.h"

namespace velmora {
namespace {

using nlohmann::json;

struct StatusRun {
  FakeProcess process;
  ManualMainLoop loop;
  FakeSpeech speech;
  FakeCapture capture;

  json run(std::vector<std::string> args) {
    ProcessState state(Platform{process, loop, speech, capture});
    args.insert(args.begin(), "velmora-dictation");
    try {
      velmora::run(state, args);
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 0);
    }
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
  // Status asks for nothing.
  EXPECT_EQ(r.speech.requests + r.capture.requests, 0);
}

TEST(Status, NoRecognizerIsNotAnError) {
  StatusRun r;
  r.speech.permission = Permission::notDetermined;
  EXPECT_EQ(r.run({}), (json{{"type", "status"}, {"supported", false}, {"onDevice", false},
                              {"locale", ""}, {"speech", "notDetermined"}, {"mic", "authorized"}}));
  EXPECT_EQ(r.speech.askedLocale, std::nullopt);
}

TEST(Status, PermissionWords) {
  EXPECT_EQ(permissionWord(Permission::notDetermined), "notDetermined");
  EXPECT_EQ(permissionWord(Permission::denied), "denied");
  EXPECT_EQ(permissionWord(Permission::restricted), "restricted");
  EXPECT_EQ(permissionWord(Permission::authorized), "authorized");
  EXPECT_EQ(permissionWord(static_cast<Permission>(7)), "notDetermined");
}

}  // namespace
}  // namespace velmora
