// `listen` through the real executable, the real recognizer and the
// private audio server.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/audio_files.h"
#include "support/model_files.h"
#include "support/pulse_server.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

using nlohmann::json;

struct Session {
  std::vector<json> lines;
  testing::ToolRun end;
};

// Frames in the recording so far; its header is kept up to date.
sf_count_t recordedFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return 0;
  sf_close(file);
  return info.frames;
}

// Starts `listen`, waits for "listening", runs `speak`, waits for a partial
// with `heard` in it and for `spoken` frames in `recording`, then ends the
// input: a "stop" line or closing it.
Session dictate(testing::LiveTool& tool, const std::function<void()>& speak,
                const std::string& heard, const std::string& recording, size_t spoken,
                bool writeStop) {
  Session s;
  bool ok = false;
  s.lines.push_back(json::parse(tool.readLine(30, &ok)));
  EXPECT_TRUE(ok);
  EXPECT_EQ(s.lines[0], (json{{"type", "listening"}, {"locale", "en-US"}}));
  speak();
  for (;;) {
    std::string line = tool.readLine(30, &ok);
    if (!ok) break;
    s.lines.push_back(json::parse(line));
    if (s.lines.back()["text"].get<std::string>().find(heard) != std::string::npos) break;
  }
  for (int i = 0; i < 100 && recordedFrames(recording) < static_cast<sf_count_t>(spoken); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (writeStop) tool.write("stop\n");
  tool.closeInput();
  s.end = tool.wait();
  for (size_t start = 0, nl; (nl = s.end.out.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    s.lines.push_back(json::parse(s.end.out.substr(start, nl - start)));
  }
  return s;
}

class ListenEndToEnd : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { VELMORA_NEEDS_PULSE_SERVER(); }
};

TEST_P(ListenEndToEnd, FromTheMicrophoneToTheFinalLine) {
  const bool writeStop = GetParam();
  testing::TempDir dir;
  std::string recording = dir / "rec.wav";
  std::vector<int16_t> spoken = testing::readRaw(testing::kGoForward);
  testing::LiveTool tool(
      {"listen", "--engine", "pocketsphinx", "--audio-out", recording, "--debug"});
  Session s = dictate(
      tool, [&] { testing::feedPipe(testing::pipeSource16k(), spoken); }, "10 m", recording,
      spoken.size(), writeStop);

  EXPECT_EQ(s.end.status, 0);
  ASSERT_GE(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[1]["type"], "partial");
  EXPECT_EQ(s.lines.back()["type"], "final");
  EXPECT_EQ(s.lines.back()["text"], "Go forward 10 m.");
  EXPECT_EQ(std::count_if(s.lines.begin(), s.lines.end(),
                          [](const json& l) { return l["type"] == "final"; }),
            1);

  // What the microphone heard, sample for sample, in its format.
  SF_INFO info{};
  SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  std::vector<int16_t> recorded(static_cast<size_t>(info.frames));
  sf_readf_short(file, recorded.data(), info.frames);
  sf_close(file);
  EXPECT_TRUE(recorded == spoken) << recorded.size() << " frames recorded of " << spoken.size();

  // The device line, then meter lines only.
  std::istringstream err(testing::withoutLateReading(s.end.err));
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "input Test Microphone");
  while (std::getline(err, line)) {
    long long buffers = 0;
    int loudest = 0;
    char tail[8] = {};
    EXPECT_EQ(std::sscanf(line.c_str(), "buffers=%lld loudest=%ddB%7s", &buffers, &loudest, tail),
              2)
        << line;
  }
}

INSTANTIATE_TEST_SUITE_P(StopLineOrEndOfInput, ListenEndToEnd, ::testing::Values(true, false));

// The words come written, or as recognised with --no-format. Without the
// neural recognizer's model (the tests' own cache has none), PocketSphinx
// listens, and one line says how to get the better recognizer.
TEST(ListenEndToEndFiles, RecordingStandsInForTheMicrophone) {
  testing::TempDir dir;
  const std::string wav = testing::goForwardWav(dir.path(), testing::kSlowBuild ? 8 : 0);
  for (bool format : {true, false}) {
    std::vector<std::string> arguments{"listen", "--audio-in", wav, "--debug"};
    if (!format) arguments.push_back("--no-format");
    // No audio server at all: the file is the microphone, its end the stop.
    testing::LiveTool tool(arguments, {{"PULSE_SERVER", "unix:/nonexistent/socket"}});
    bool ok = false;
    EXPECT_EQ(json::parse(tool.readLine(30, &ok))["type"], "listening");
    auto end = tool.wait();
    EXPECT_EQ(end.status, 0);
    std::string last = end.out.substr(end.out.rfind('{'));
    EXPECT_EQ(json::parse(last)["text"], format ? "Go forward 10 m." : "Go forward ten meters.");
    const size_t lineEnd = end.err.find('\n');
    EXPECT_EQ(end.err.substr(0, lineEnd),
              "listen: the neural recognizer is not used. The speech model openai/whisper-base is "
              "not on this computer; velmora-dictation download openai/whisper-base fetches it.");
    EXPECT_EQ(end.err.substr(lineEnd + 1, 19), "input goforward.wav");
  }
}

// Ctrl-C in a terminal, TERM, or a hang-up: the final line with what was
// heard, then 0.
TEST(ListenEndToEndFiles, InterruptEndsWithTheFinalLine) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    testing::LiveTool tool({"listen", "--audio-in", testing::librivoxRecordings().front()},
                           {{"PULSE_SERVER", "unix:/nonexistent/socket"}});
    EXPECT_EQ(json::parse(tool.readLine(30))["type"], "listening");
    std::string partial = tool.readLine(30);  // it has heard something
    EXPECT_EQ(json::parse(partial)["type"], "partial");
    tool.signal(signal);
    auto end = tool.wait();
    EXPECT_EQ(end.status, 0) << signal;
    std::string last = end.out.substr(end.out.rfind('{'));
    EXPECT_EQ(json::parse(last)["type"], "final") << signal;
    EXPECT_FALSE(json::parse(last)["text"].get<std::string>().empty()) << signal;
  }
}

// A host that stops reading: once the output pipe has long been full (15 s
// of the recording heard, some 12 KB of lines for a 4 KB pipe), a signal
// still stops the run and the final line comes when the host reads again,
// and a second signal ends the process at once. A host that closes the pipe
// ends the run at once, with status 141.
TEST(ListenEndToEndFiles, HostThatStopsReadingOrClosesTheOutput) {
  const std::map<std::string, std::string> noServer{{"PULSE_SERVER", "unix:/nonexistent/socket"}};
  testing::TempDir dir;
  const std::string recording = testing::longRecording(dir.path());
  for (int signals : {1, 2}) {
    const std::string heard = dir / ("heard" + std::to_string(signals) + ".wav");
    testing::LiveTool tool({"listen", "--audio-in", recording, "--audio-out", heard}, noServer);
    tool.shrinkOutputPipe();
    ASSERT_EQ(json::parse(tool.readLine(30))["type"], "listening");
    while (recordedFrames(heard) < sf_count_t{15} * 16000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    tool.signalDelivered(SIGTERM);
    if (signals == 2) {
      tool.signal(SIGTERM);
      EXPECT_EQ(tool.waitForExit(30), 128 + SIGTERM) << "ends without its output being read";
      continue;
    }
    auto end = tool.wait();
    EXPECT_EQ(end.status, 0);
    std::string last = end.out.substr(end.out.rfind('{'));
    EXPECT_EQ(json::parse(last)["type"], "final");
    EXPECT_LT(recordedFrames(heard), recordedFrames(recording)) << "capture stopped";
  }
  // PocketSphinx named: no line about the neural recognizer.
  testing::LiveTool tool({"listen", "--engine", "pocketsphinx", "--audio-in", recording}, noServer);
  ASSERT_EQ(json::parse(tool.readLine(30))["type"], "listening");
  tool.closeOutput();
  auto end = tool.wait();
  EXPECT_EQ(end.status, 141);
  EXPECT_EQ(end.err, "standard output was closed: listening stopped\n");
}

// The recording listened to is never recorded over, by any of its names.
TEST(ListenEndToEndFiles, RecordingOverTheInputIsRefused) {
  testing::TempDir dir;
  std::string input = dir / "take.wav";
  std::filesystem::copy_file(testing::librivoxRecordings().front(), input);
  std::filesystem::create_hard_link(input, dir / "same.wav");
  auto size = std::filesystem::file_size(input);
  for (const std::string& out : {input, dir / "same.wav", dir.path() + "/./take.wav"}) {
    testing::LiveTool tool(
        {"listen", "--engine", "pocketsphinx", "--audio-in", input, "--audio-out", out},
        {{"PULSE_SERVER", "unix:/nonexistent/socket"}});
    EXPECT_EQ(json::parse(tool.readLine(30))["type"], "listening");
    tool.closeInput();
    auto end = tool.wait();
    EXPECT_EQ(testing::withoutLateReading(end.err),
              "audio-out: " + out + " is the recording being listened to; not recording\n");
    EXPECT_EQ(std::filesystem::file_size(input), size) << out;
  }
}

// A name the dictionary lacks comes out right once the user lists it,
// and not with --no-personal (which learns nothing either); with --learn
// the dictation joins the user's texts, owner-only.
TEST(ListenEndToEndFiles, WordListMakesANameComeOutRight) {
  testing::TempDir dir;
  const std::string wav = dir / "laptop.wav";
  const std::string command = "flite -voice rms -t 'please open velmora on my laptop' -o " +
                              dir / "raw.wav" + " && sox " + dir / "raw.wav" +
                              " -r 16000 -c 1 -b 16 " + wav + " pad " +
                              (testing::kSlowBuild ? "8" : "0.3") + " 0.5";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/velmora-dictation";
  const std::map<std::string, std::string> env{{"PULSE_SERVER", "unix:/nonexistent/socket"}};
  std::string err;
  auto finalText = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments{"listen", "--engine", "pocketsphinx", "--audio-in", wav};
    arguments.insert(arguments.end(), options.begin(), options.end());
    testing::LiveTool tool(testing::toolPath(), arguments, env);
    auto end = tool.wait();
    EXPECT_EQ(end.status, 0) << end.err;
    err = end.err;
    return json::parse(end.out.substr(end.out.rfind('{')))["text"].get<std::string>();
  };
  EXPECT_EQ(finalText({}).find("Velmora"), std::string::npos);
  std::filesystem::create_directories(data);
  std::ofstream(data + "/words") << "Velmora\n";
  // Apart from the user's words and texts, a run adds nothing to them.
  EXPECT_EQ(finalText({"--no-personal", "--learn"}).find("Velmora"), std::string::npos);
  EXPECT_EQ(err, "learn: not with --no-personal; this run's text is not kept\n");
  EXPECT_FALSE(std::filesystem::exists(data + "/texts/dictated.txt"));
  const std::string heard = finalText({"--learn"});
  EXPECT_EQ(heard, "Please open Velmora on my laptop.");
  std::ifstream learned(data + "/texts/dictated.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(learned), {}), heard + "\n");
}

// The user's texts are made into a model by a process of its own, which
// the run does not wait for and which finishes and keeps it after a short
// run has ended; the cache then holds that one copy.
TEST(ListenEndToEndFiles, TextsAreMadeIntoAModelAfterAShortRun) {
  testing::TempDir dir;
  testing::ScopedEnv data("XDG_DATA_HOME", dir / "data");
  testing::ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  const std::string texts = dir / "data/velmora-dictation/texts";
  std::filesystem::create_directories(texts);
  std::ofstream notes(texts + "/notes.txt");
  for (int i = 0; i < 5000; ++i) notes << "The velmora team ships release " << i << " today.\n";
  notes.close();
  const std::map<std::string, std::string> env{{"PULSE_SERVER", "unix:/nonexistent/socket"}};
  testing::LiveTool tool(
      testing::toolPath(),
      {"listen", "--engine", "pocketsphinx", "--audio-in", testing::goForwardWav(dir.path())}, env);
  auto end = tool.wait();
  ASSERT_EQ(end.status, 0) << end.err;
  const std::string kept = dir / "cache/velmora-dictation/personal-language";
  for (int i = 0; i < 600 && !std::filesystem::exists(kept); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(std::filesystem::exists(kept));
  // Written whole (by rename) or not yet: wait for the one file.
  size_t files = 0;
  for (int i = 0; i < 600 && files == 0; ++i) {
    files = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(kept), {}));
    if (files == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(files, 1u);
}

TEST(ListenEndToEndFiles, UnreadableRecordingFailsTheSetUp) {
  auto run = testing::runTool({"listen", "--audio-in", "/nonexistent/take.wav"});
  EXPECT_EQ(run.status, 2);
  json line = json::parse(run.out);
  EXPECT_EQ(line["code"], "audio_failed");
  EXPECT_EQ(line["message"].get<std::string>().rfind("Could not open the microphone: ", 0), 0u);
  EXPECT_GT(line["message"].get<std::string>().size(), 31u);
}

TEST(ListenEndToEndFiles, NoServerMeansNoMicrophone) {
  auto run = testing::runTool({"listen"}, "", {{"PULSE_SERVER", "unix:/nonexistent/socket"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out,
            "{\"type\":\"error\",\"code\":\"no_microphone\",\"message\":\"No microphone is "
            "connected.\"}\n");
}

TEST(ListenEndToEndDevice, MicrophoneThatGoesAwayEndsTheRunWithWhatWasHeard) {
  VELMORA_NEEDS_PULSE_SERVER();
  testing::TempDir dir;
  std::string pipe = dir / "gone";
  auto pactl = [](const std::string& args) {
    return std::system(("pactl " + args + " >/dev/null").c_str());
  };
  std::string module;
  {
    FILE* p = ::popen(("pactl load-module module-pipe-source source_name=gone file=" + pipe +
                       " format=s16le rate=16000 channels=1")
                          .c_str(),
                      "r");
    char id[32] = {};
    if (p && std::fgets(id, sizeof id, p)) module = id;
    if (p) ::pclose(p);
  }
  module.erase(module.find_last_not_of('\n') + 1);
  ASSERT_FALSE(module.empty());
  ASSERT_EQ(pactl("set-default-source gone"), 0);

  testing::LiveTool tool({"listen", "--engine", "pocketsphinx"});
  bool ok = false;
  EXPECT_EQ(json::parse(tool.readLine(30, &ok))["type"], "listening");
  testing::feedPipe(pipe, testing::readRaw(testing::kGoForward));
  // Everything said was heard before the microphone goes.
  for (std::string line; (line = tool.readLine(30, &ok)).find("10 m") == std::string::npos;) {
    ASSERT_TRUE(ok);
  }
  pactl("unload-module " + module);
  pactl("set-default-source mic16");
  auto end = tool.wait();  // no stop written: the lost device ends the run
  EXPECT_EQ(end.status, 0);
  std::string last = end.out.substr(end.out.rfind('{'));
  EXPECT_EQ(json::parse(last), (json{{"type", "final"}, {"text", "Go forward 10 m."}}));
  EXPECT_EQ(end.err.rfind("input lost: ", 0), 0u) << end.err;
  const std::string err = testing::withoutLateReading(end.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << end.err;
}

}  // namespace
}  // namespace velmora
