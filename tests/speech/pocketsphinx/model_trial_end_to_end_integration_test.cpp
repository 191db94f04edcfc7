// A PocketSphinx model's trial as the host sees it, through the
// executable: a damaged model, memory that runs out, a run that ends while
// its model is tried.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/model_locator.h"
#include "support/audio_files.h"
#include "support/model_files.h"
#include "support/run_tool.h"

namespace velmora::sphinx {
namespace {

using nlohmann::json;

// Waits until `parent` has a child whose command line holds `argument`.
bool waitForChild(int parent, const std::string& argument, double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream children(task.path() / "children");
      for (int child; children >> child;) {
        std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
        std::string all(std::istreambuf_iterator<char>(cmdline), {});
        if (all.find(argument + '\0') != std::string::npos) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A damaged model is reported on its first run, naming the part, however
// it is damaged: one the library would end the process on, one it would
// load and hear made-up words with (cut short), one that can say no word.
// It is then not offered until its files change, and standard error says
// why and how to have it tried again.
TEST(ModelTrialEndToEnd, DamagedModelIsReportedThenNotOffered) {
  struct Case {
    const char* file;
    std::function<void(std::string&)> damage;
    std::string part;  // as the message names it, up to the path
  } cases[] = {
      {"acoustic-model/mdef", [](std::string& bytes) { bytes.resize(1000); },
       "could not be loaded: its acoustic model ("},
      {"acoustic-model/sendump", [](std::string& bytes) { bytes.resize(100000); },
       "could not be loaded: its acoustic model ("},
      {"dictionary.dict", [](std::string& bytes) { bytes = "zzqx Z Z\nqqy K K\n"; },
       "cannot recognise any word: its dictionary ("},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const std::string model = dir / "data/velmora-dictation/models/fr-FR";
    testing::linkPackagedModel(model);
    testing::replaceWithDamagedCopy(model + "/" + c.file, c.damage);
    std::map<std::string, std::string> env{{"XDG_DATA_HOME", dir / "data"},
                                           {"XDG_CACHE_HOME", dir / "cache"},
                                           {"PULSE_SERVER", "unix:/nonexistent/socket"}};
    // A long recording and standard input kept open: however slow the
    // build, the run lasts until the trial has named the part.
    std::vector<std::string> listen{"listen", "--locale", "fr-FR", "--audio-in",
                                    testing::longRecording(dir.path())};

    testing::LiveTool run(testing::toolPath(), listen, env);
    auto first = run.wait();
    EXPECT_EQ(first.status, 3) << c.file;
    std::istringstream lines(first.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(json::parse(line)["type"], "listening") << c.file;
    std::getline(lines, line);
    json error = json::parse(line);
    EXPECT_EQ(error["code"], "recognition_failed") << c.file;
    const std::string message = "The speech model for fr-FR " + c.part;
    EXPECT_EQ(error["message"].get<std::string>().rfind(message, 0), 0u) << error["message"];

    auto again = testing::runTool(listen, "", env);
    EXPECT_EQ(again.status, 2) << c.file;
    EXPECT_EQ(json::parse(again.out)["code"], "unsupported") << c.file;
    EXPECT_EQ(again.err.rfind(message, 0), 0u) << again.err;
    EXPECT_NE(again.err.find(". A trial of its files found so; to have them tried again, remove " +
                             dir / "cache/velmora-dictation/model-trials/"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
    auto status = testing::runTool({"status", "--locale", "fr-FR"}, "", env);
    EXPECT_EQ(json::parse(status.out)["onDevice"], false) << c.file;
  }
}

// Memory that runs out, while the model loads or after, fails the run with
// one recognition_failed line and status 3, and is never taken for a
// damaged model: without the limit, the next run recognises. (Where it
// runs out varies from run to run; a run under a limit either fails so or
// recognises, and never ends without a line.)
TEST(ModelTrialEndToEnd, OutOfMemoryFailsTheRunNotTheModel) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space limit";
#endif
  testing::TempDir dir;
  const std::string wav = testing::goForwardWav(dir.path());
  const std::map<std::string, std::string> env{{"PULSE_SERVER", "unix:/nonexistent/socket"}};
  const json heard = {{"type", "final"}, {"text", "Go forward 10 m."}};
  int failed = 0;
  for (int kib : {100000, 150000, 200000, 300000}) {
    testing::LiveTool limited(
        "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" listen --audio-in \"$1\"",
         testing::toolPath(), wav},
        env);
    auto end = limited.wait();
    std::istringstream lines(end.out);
    std::vector<json> events;
    for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
    ASSERT_GE(events.size(), 2u) << kib << ": " << end.err;
    EXPECT_EQ(events.front()["type"], "listening") << kib;
    if (end.status == 3) {
      ++failed;
      EXPECT_EQ(events.size(), 2u) << kib;
      EXPECT_EQ(events.back()["code"], "recognition_failed") << kib;
    } else {
      EXPECT_EQ(end.status, 0) << kib << ": " << end.err;
      EXPECT_EQ(events.back(), heard) << kib;
    }
    auto free = testing::runTool({"status"}, "", env);
    EXPECT_EQ(json::parse(free.out)["onDevice"], true) << kib;
  }
  EXPECT_GE(failed, 1) << "no limit was tight enough to test anything";
  testing::LiveTool unlimited({"listen", "--audio-in", wav}, env);
  auto end = unlimited.wait();
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(json::parse(end.out.substr(end.out.rfind('{'))), heard);
}

// A run that ends before the trial of a model never tried does not lose
// it: the trial goes on and keeps its verdict for the next run.
TEST(ModelTrialEndToEnd, TrialOutlivesAShortRun) {
  // A recording long enough that the run cannot end by itself before it
  // is stopped, however slow the build (a thread sanitizer's is).
  testing::TempDir dir;
  testing::LiveTool tool({"listen", "--audio-in", testing::longRecording(dir.path())},
                         {{"PULSE_SERVER", "unix:/nonexistent/socket"}});
  ASSERT_EQ(json::parse(tool.readLine(30))["type"], "listening");
  // Stopped while its trial runs: the moment that matters. One TERM, as a
  // session manager sends it: the run ends with what it heard. (A second
  // one would end it at once, but two sent close together may arrive as
  // one, and a thread sanitizer's deferred handlers make that likely.)
  ASSERT_TRUE(waitForChild(tool.pid(), "--try-speech-model", 60));
  tool.signal(SIGTERM);
  EXPECT_EQ(tool.waitForExit(60), 0);
  ModelCheck check(testing::toolPath(), KeptFiles::fromEnvironment());
  const SphinxModel model = *ModelLocator::fromEnvironment().find("en-US");
  std::optional<ModelVerdict> verdict;
  for (int i = 0; i < 3000 && !verdict; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    verdict = check.remembered(model);
  }
  ASSERT_TRUE(verdict) << "no verdict was kept";
  EXPECT_TRUE(verdict->usable());
}

}  // namespace
}  // namespace velmora::sphinx
