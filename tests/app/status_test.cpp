/*
 * Runs the status command in-process on fakes and compares the whole JSON line. A test sets the
 * fakes first, then StatusRun passes them to velmora::run and parses what the fake process
 * collected.
 */
#include "app/status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/run.h"
#include "fakes/fake_capture.h"
#include "fakes/fake_process.h"
#include "fakes/fake_speech.h"
#include "fakes/manual_main_loop.h"

namespace velmora {
namespace {

using nlohmann::json;

// The loop is declared before speech, so speech is destroyed first, along with its hold on a
// recognizer built on that loop.
struct StatusRun {
  FakeProcess process;
  ManualMainLoop loop;
  FakeSpeech speech;
  FakeCapture capture;

  // Puts the program name in front, as in a real argument list. The qualified velmora::run is
  // needed because this member hides the free function.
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
  EXPECT_EQ(r.run({"status", "--locale", "fr"}), (json{{"type", "status"},
                                                       {"supported", true},
                                                       {"onDevice", false},
                                                       {"locale", "fr-FR"},
                                                       {"speech", "restricted"},
                                                       {"mic", "denied"}}));
  // The backend is asked for the option's value, while the locale in the output is the
  // recognizer's own tag.
  EXPECT_EQ(r.speech.askedLocale, "fr");
}

TEST(Status, NoRecognizerIsNotAnError) {
  StatusRun r;
  r.speech.permission = Permission::notDetermined;
  EXPECT_EQ(r.run({}), (json{{"type", "status"},
                             {"supported", false},
                             {"onDevice", false},
                             {"locale", ""},
                             {"speech", "notDetermined"},
                             {"mic", "authorized"}}));
  // Without --locale the backend is given no locale at all, rather than an empty one.
  EXPECT_EQ(r.speech.askedLocale, std::nullopt);
}

}  // namespace
}  // namespace velmora
