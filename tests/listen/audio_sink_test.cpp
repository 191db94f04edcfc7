#include "listen/audio_sink.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_recorder.h"
#include "fakes/fake_process.h"
#include "fakes/fake_speech.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(AudioSink, LevelRules) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> levels;  // per buffer, the channel levels
    float loudest;
  } cases[] = {
      {"none", {}, -160.0f},
      {"no_channel_counts_at_floor", {{}, {}}, -160.0f},
      {"first_channel_only", {{-50.0f, -10.0f}}, -50.0f},
      {"loudest_wins", {{-40.0f}, {-20.0f}, {-30.0f}}, -20.0f},
      {"nan_never_wins", {{kNaN}, {-70.0f}, {kNaN}}, -70.0f},
      {"below_floor_ignored", {{-200.0f}}, -160.0f},
      {"equal_level", {{-160.0f}, {-160.0f}}, -160.0f},
  };
  for (const auto& c : cases) {
    FakeRequest request({});
    AudioSink sink(request, nullptr);
    for (const auto& levels : c.levels) sink.captureOutput(AudioBuffer{16000, 1, {0.0f}}, levels);
    auto [buffers, loudest] = sink.sample();
    EXPECT_EQ(buffers, static_cast<int64_t>(c.levels.size())) << c.name;
    EXPECT_EQ(loudest, c.loudest) << c.name;
    EXPECT_EQ(request.appendedCount(), c.levels.size()) << c.name;
  }
}

TEST(AudioSink, SampleResetsLoudestButNotCount) {
  FakeRequest request({});
  AudioSink sink(request, nullptr);
  for (int tick = 1; tick <= 3; ++tick) {
    for (int i = 0; i < 50; ++i)
      sink.captureOutput(AudioBuffer{16000, 1, {0.0f}}, std::vector<float>{-35.2f});
    EXPECT_EQ(sink.sample(), std::make_pair(int64_t{50} * tick, -35.2f));
  }
  EXPECT_EQ(sink.sample(), std::make_pair(int64_t{150}, -160.0f));
}

TEST(AudioSink, FeedsRecognizerThenRecorder) {
  testing::TempDir dir;
  FakeProcess process;
  FakeRequest request({});
  AudioRecorder recorder(dir / "take.wav", process);
  AudioSink sink(request, &recorder);
  sink.captureOutput(AudioBuffer{16000, 1, {0.1f, 0.2f}}, std::vector<float>{-20.0f});
  recorder.close();
  EXPECT_EQ(request.appendedCount(), 1u);
  SF_INFO info{};
  SNDFILE* file = sf_open((dir / "take.wav").c_str(), SFM_READ, &info);
  ASSERT_TRUE(file);
  EXPECT_EQ(info.frames, 2);
  sf_close(file);
}

TEST(AudioSink, MeterLine) {
  EXPECT_EQ(meterLine(47, -35.2f), "buffers=47 loudest=-35dB\n");
  EXPECT_EQ(meterLine(0, -160.0f), "buffers=0 loudest=-160dB\n");
  EXPECT_EQ(meterLine(3, -0.3f), "buffers=3 loudest=-0dB\n");
  EXPECT_EQ(meterLine(1, -2.5f), "buffers=1 loudest=-2dB\n");
}

}  // namespace
}  // namespace velmora
