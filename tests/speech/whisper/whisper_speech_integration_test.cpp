#include "speech/whisper/whisper_speech.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/run_tool.h"
#include "support/whisper_models.h"
#include "system/asio_main_loop.h"
#include "system/kept_forever.h"

namespace velmora::whisper {
namespace {

namespace fs = std::filesystem;

// A copy of the tiny model with its weights cut short, as an interrupted
// copy by hand would leave it.
std::string damagedModel(const testing::TempDir& dir) {
  std::string folder = dir / "damaged";
  fs::create_directory(folder);
  for (const auto& entry : fs::directory_iterator(testing::whisperModel("openai/whisper-tiny"))) {
    fs::copy_file(fs::canonical(entry.path()), folder + "/" + entry.path().filename().string());
  }
  fs::resize_file(folder + "/model.safetensors", 20'000'000);
  return folder;
}

// Which locales a model serves, and a model that cannot serve: not
// offered, with one line that says why and what to do.
TEST(WhisperSpeech, OffersTheLanguagesOfAModelThatCanServe) {
  const testing::TempDir dir;
  const std::string tiny = testing::whisperModel("openai/whisper-tiny");
  const std::string damaged = damagedModel(dir);
  struct Case {
    std::string model;
    const char* locale;
    bool recognizer;
    bool onDevice;
    const char* why;  // a part of the reason when not on the device
  } cases[] = {
      {tiny, "en-US", true, true, ""},
      {tiny, "de_DE.UTF-8", true, true, ""},
      {tiny, "fr", true, true, ""},
      {tiny, "tlh", false, false, ""},
      {damaged, "en-US", true, false, "model.safetensors"},
      {"openai/whisper-none", "en-US", true, false,
       "velmora-dictation download openai/whisper-none"},
      {dir / "nowhere", "en-US", true, false, "no such folder"},
      {"not a name", "en-US", true, false, "not a model name"},
  };
  MainLoop& loop = *keepForever(newAsioMainLoop().release());
  // The default model, and no model in the cache: nothing is served.
  EXPECT_EQ(newWhisperSpeech(loop, KeptFiles::fromEnvironment(), {})
                ->makeRecognizer(std::string("en-US")),
            nullptr);
  for (const auto& c : cases) {
    auto speech = newWhisperSpeech(loop, KeptFiles::fromEnvironment(), {c.model});
    auto recognizer = speech->makeRecognizer(std::string(c.locale));
    ASSERT_EQ(recognizer != nullptr, c.recognizer) << c.model << " " << c.locale;
    if (!recognizer) continue;
    EXPECT_EQ(recognizer->supportsOnDeviceRecognition(), c.onDevice) << c.model;
    EXPECT_NE(recognizer->whyUnsupported().find(c.why), std::string::npos)
        << c.model << ": " << recognizer->whyUnsupported();
  }
}

// Through the executable: a locale that only the neural model serves is
// served by it, and a damaged model is named in one line and not used.
TEST(WhisperSpeech, TheToolOffersItsLocalesAndNamesADamagedModel) {
  const testing::TempDir dir;
  const std::string tiny = testing::whisperModel("openai/whisper-tiny");
  auto status = testing::runTool({"status", "--locale", "de-DE", "--model", tiny});
  auto line = nlohmann::json::parse(status.out);
  EXPECT_EQ(line["onDevice"], true) << status.out;
  EXPECT_EQ(line["locale"], "de-DE");

  const std::string damaged = damagedModel(dir);
  auto run = testing::runTool({"listen", "--locale", "de-DE", "--model", damaged}, "stop\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(nlohmann::json::parse(run.out)["code"], "unsupported");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(damaged + "/model.safetensors"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velmora::whisper
