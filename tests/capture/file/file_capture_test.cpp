/*
 * Writes recordings to a temporary directory, opens them through newFileCapture and checks what
 * the delegate receives. Buffers and the end notice land in one Collected under its mutex, and the
 * test sleeps on its condition variable until the end is reported. Paths that cannot be read as
 * sound must fail in start, at the open step, with a detail.
 */
#include "capture/file/file_capture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "support/run_tool.h"

namespace velmora {
namespace {

// The notices keep a pointer to this object, so it has to outlive the stream; declared before
// `started`, it is destroyed after it.
struct Collected final : CaptureDelegate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<AudioBuffer> buffers;
  std::optional<std::string> ended;

  void captureOutput(const AudioBuffer& buffer, std::span<const float>) override {
    std::lock_guard lock(mutex);
    buffers.push_back(buffer);
  }
  CaptureNotices notices() {
    return CaptureNotices{[this](const std::string& reason) {
                            std::lock_guard lock(mutex);
                            ended = reason;
                            changed.notify_all();
                          },
                          {}};
  }
  bool waitForEnd() {
    std::unique_lock lock(mutex);
    // The predicate also covers an end reported before the wait begins. An empty reason still
    // counts, since has_value looks at the optional and not at the text.
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended.has_value(); });
  }
};

// Frames 0, 1, 2... as samples, in `channels` channels at `rate`.
void writeCounting(const std::string& path, int rate, int channels, int frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(file);
  std::vector<float> samples;
  for (int f = 0; f < frames; ++f) {
    // Dividing by a power of two is exact in a float for counts this small, so frame 999 comes
    // back as exactly 999 and can be compared without a tolerance.
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<float>(f) / 65536.0f);
  }
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
}

// The whole recording arrives in order, in 20 ms buffers in its own format,
// and its end is a plain end of input.
TEST(FileCapture, DeliversTheWholeRecordingThenEnds) {
  testing::TempDir dir;
  const std::string path = dir / "take.wav";
  writeCounting(path, 8000, 2, 1000);
  auto capture = newFileCapture(path);
  auto device = capture->defaultDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, "take.wav");
  EXPECT_EQ(device->profile, "recording");
  Collected collected;
  auto started = capture->start(*device, collected, collected.notices());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CaptureStream>>(started));
  ASSERT_TRUE(collected.waitForEnd());
  std::lock_guard lock(collected.mutex);
  EXPECT_EQ(collected.ended, "");
  std::vector<float> left;
  for (const auto& buffer : collected.buffers) {
    EXPECT_EQ(buffer.sampleRate, 8000);
    EXPECT_EQ(buffer.channels, 2u);
    // 20 ms at 8000 Hz is 160 frames, so the 1000 frames need at least 7 buffers.
    EXPECT_LE(buffer.frames(), 160u);
    for (uint32_t f = 0; f < buffer.frames(); ++f) left.push_back(buffer.samples[size_t{f} * 2]);
  }
  ASSERT_EQ(left.size(), 1000u);
  for (size_t f = 0; f < left.size(); ++f) ASSERT_EQ(left[f] * 65536.0f, static_cast<float>(f));
}

TEST(FileCapture, UnreadableRecordingCannotOpen) {
  testing::TempDir dir;
  std::ofstream(dir / "noise.wav") << "not a sound file";
  // Three ways to be unreadable: wrong contents, no file, and a directory.
  for (const std::string& path : {dir / "noise.wav", dir / "missing.wav", dir.path()}) {
    auto capture = newFileCapture(path);
    Collected collected;
    auto started = capture->start(*capture->defaultDevice(), collected, collected.notices());
    ASSERT_TRUE(std::holds_alternative<CaptureError>(started)) << path;
    EXPECT_EQ(std::get<CaptureError>(started).step, CaptureError::Step::open);
    EXPECT_FALSE(std::get<CaptureError>(started).detail.empty());
  }
}

}  // namespace
}  // namespace velmora
