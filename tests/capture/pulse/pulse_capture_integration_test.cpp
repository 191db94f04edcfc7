// The PulseAudio capture against the private test server.
#include "capture/pulse/pulse_capture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/levels.h"
#include "support/pulse_server.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Gathers what the stream delivers. The data members are public because predicates given to
// waitUntil read them with the mutex already held; outside a predicate the tests read them only
// once the stream has stopped.
class Collector final : public CaptureDelegate {
 public:
  void captureOutput(const AudioBuffer& buffer, std::span<const float> levels) override {
    std::lock_guard lock(mutex_);
    buffers.push_back(buffer);
    // One level is kept per buffer, the first channel's; an empty span counts as the floor, so
    // `levels` stays in step with `buffers`.
    this->levels.push_back(levels.empty() ? kLevelFloor : levels[0]);
    frames += buffer.frames();
    changed_.notify_all();
  }
  // Waits until `done` holds, asked each time a buffer arrives, with the
  // collector locked.
  template <typename Done>
  bool waitUntil(Done done, std::chrono::seconds limit = 10s) {
    std::unique_lock lock(mutex_);
    // `done` is asked before the first sleep too, so audio that came before the call counts. On
    // timeout the result is what `done` says at that moment.
    return changed_.wait_for(lock, limit, done);
  }
  // `wanted` is measured against the total since the stream began, not since this call.
  bool waitForFrames(size_t wanted, std::chrono::seconds limit = 10s) {
    return waitUntil([&] { return frames >= wanted; }, limit);
  }
  // Takes the lock itself, so it must not be called from a waitUntil predicate: the mutex is not
  // recursive and is already held there.
  size_t count() {
    std::lock_guard lock(mutex_);
    return buffers.size();
  }

  std::vector<AudioBuffer> buffers;
  std::vector<float> levels;
  size_t frames = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// A running stream from `device` into `collector`.
struct Capture {
  std::unique_ptr<CaptureService> capture = newPulseCapture();
  Collector collector;
  // Declared after `collector`, so it is destroyed first and the delegate outlives the stream that
  // calls it.
  std::unique_ptr<CaptureStream> stream;

  std::mutex mutex;
  std::vector<std::string> moves, ends;

  explicit Capture(const CaptureDevice& device) {
    CaptureNotices notices;
    notices.moved = [this](const std::string& name) {
      std::lock_guard lock(mutex);
      moves.push_back(name);
    };
    notices.ended = [this](const std::string& reason) {
      std::lock_guard lock(mutex);
      ends.push_back(reason);
    };
    auto started = capture->start(device, collector, std::move(notices));
    // ASSERT_TRUE cannot be used in a constructor. If start gave an error, std::get below throws,
    // so no test goes on with an empty stream.
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<CaptureStream>>(started));
    stream = std::move(std::get<std::unique_ptr<CaptureStream>>(started));
  }
};

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { VELMORA_NEEDS_PULSE_SERVER(); }
};

TEST_F(PulseCaptureTest, DefaultDeviceIsTheDefaultSource) {
  auto capture = newPulseCapture();
  EXPECT_EQ(capture->authorizationStatus(), Permission::authorized);
  auto device = capture->defaultDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->id, "mic16");
  EXPECT_EQ(device->name, "Test Microphone");
}

TEST_F(PulseCaptureTest, PulseSourceChoosesTheDevice) {
  struct Case {
    const char* source;
    std::optional<std::string> id;
  } cases[] = {{"mic48", "mic48"},
               {"", "mic16"},
               {"no-such-source", std::nullopt},
               {"speakers.monitor", std::nullopt}};  // what plays is not a microphone
  for (const auto& c : cases) {
    // The variable is in place before the capture is made, and each row makes a new capture, so no
    // row can see the choice of the one before.
    testing::ScopedEnv source("PULSE_SOURCE", c.source);
    auto device = newPulseCapture()->defaultDevice();
    EXPECT_EQ(device ? std::optional(device->id) : std::nullopt, c.id) << c.source;
  }
}

TEST_F(PulseCaptureTest, BuffersArriveInOrderInTheSourceFormat) {
  Capture c(CaptureDevice{"mic48", "Studio Microphone"});
  // A stereo ramp: frame i holds +v and -v with v = (i mod 1000) * 30.
  const size_t frames = 24000;
  std::vector<int16_t> samples;
  for (size_t i = 0; i < frames; ++i) {
    // The peak is 999 * 30 = 29970, so v and -v both fit in 16 bits. The opposite signs make
    // swapped or mixed channels show.
    auto v = static_cast<int16_t>((i % 1000) * 30);
    samples.push_back(v);
    samples.push_back(static_cast<int16_t>(-v));
  }
  testing::feedPipe(testing::pipeSource48k(), samples);
  // Frames the pipe held from before, or silence, may come ahead of the
  // ramp: what is checked is that the ramp arrives whole and in order.
  std::vector<int16_t> heard;
  size_t converted = 0;  // buffers already in `heard`
  // Runs under the collector's lock at each wake-up, so it converts just the buffers that are new.
  // The search starts again from the front, because the ramp may straddle buffers.
  bool whole = c.collector.waitUntil([&] {
    for (; converted < c.collector.buffers.size(); ++converted) {
      for (float s : c.collector.buffers[converted].samples) {
        // Undoes the scaling to floats: 30 arrives as 30 / 32768 and rounds back to 30.
        heard.push_back(static_cast<int16_t>(std::lrint(s * 32768)));
      }
    }
    return std::search(heard.begin(), heard.end(), samples.begin(), samples.end()) != heard.end();
  });
  c.stream->stop();
  for (const auto& b : c.collector.buffers) {
    EXPECT_EQ(b.sampleRate, 48000);
    EXPECT_EQ(b.channels, 2u);
  }
  // Serves the failure message alone. It compares from the first sample heard, so silence ahead of
  // the ramp matches only frame 0, which is zero in both channels, and gives 2.
  auto differs = std::mismatch(heard.begin(), heard.end(), samples.begin(), samples.end());
  EXPECT_TRUE(whole) << heard.size() << " samples heard, the first "
                     << (differs.first - heard.begin()) << " as fed";
}

TEST_F(PulseCaptureTest, FullScaleSineReadsAboutMinusThreeDecibels) {
  Capture c(CaptureDevice{"mic16", "Test Microphone"});
  std::vector<int16_t> sine;
  sine.reserve(8000);
  // Half a second at 16000 Hz, with 16 samples to a cycle. A full-scale sine has a mean square of
  // 1/2, and 10 * log10(0.5) = -3.01.
  for (int i = 0; i < 8000; ++i) {
    sine.push_back(
        static_cast<int16_t>(std::lrint(32767 * std::sin(2 * M_PI * 1000 * i / 16000.0))));
  }
  testing::feedPipe(testing::pipeSource16k(), sine);
  ASSERT_TRUE(c.collector.waitForFrames(sine.size()));
  c.stream->stop();
  std::vector<float> levels = c.collector.levels;
  std::sort(levels.begin(), levels.end());
  // The median is checked, so a few buffers that are silent or only partly filled with the tone do
  // not upset the result.
  EXPECT_NEAR(levels[levels.size() / 2], -3.01, 0.1);
}

// A stream moved to another source (a headset plugged in) goes on from it,
// in the format it had.
TEST_F(PulseCaptureTest, MovedStreamGoesOnFromTheNewSource) {
  Capture c(CaptureDevice{"mic16", "Test Microphone"});
  std::string outputs =
      testing::runProgram("/bin/sh", {"-c", "pactl list short source-outputs"}).out;
  ASSERT_FALSE(outputs.empty());
  // The index is the first column of the first line, so this stream has to be the first one the
  // server lists; otherwise another would be moved.
  std::string index = outputs.substr(0, outputs.find_first_of(" \t"));
  ASSERT_EQ(
      testing::runProgram("/bin/sh", {"-c", "pactl move-source-output " + index + " mic48"}).status,
      0);
  // One second of stereo at 48000 Hz, which is about 16000 frames in the stream's own 16000 Hz
  // format: twice what is waited for below.
  std::vector<int16_t> stereo(size_t{48000} * 2, 1000);
  testing::feedPipe(testing::pipeSource48k(), stereo);
  ASSERT_TRUE(c.collector.waitForFrames(8000));
  // The moved notice has no condition variable to wait on, so it is polled for up to 100 * 20 ms =
  // 2 s. The lock is dropped before each sleep, or the notice could not be recorded.
  for (int i = 0; i < 100; ++i) {
    {
      std::lock_guard lock(c.mutex);
      if (!c.moves.empty()) break;
    }
    std::this_thread::sleep_for(20ms);
  }
  c.stream->stop();
  std::lock_guard lock(c.mutex);
  EXPECT_EQ(c.moves, std::vector<std::string>{"Studio Microphone"});
  EXPECT_TRUE(c.ends.empty());
  // mic48 is a 48000 Hz stereo source, yet the newest buffer must still be 16000 Hz mono.
  EXPECT_EQ(c.collector.buffers.back().sampleRate, 16000);
  EXPECT_EQ(c.collector.buffers.back().channels, 1u);
}

TEST_F(PulseCaptureTest, NoBufferAfterStopReturns) {
  Capture c(CaptureDevice{"mic16", "Test Microphone"});
  // Two seconds of audio are fed from a second thread, so that stop can be called after the first
  // 1600 frames, 100 ms, while more is still on its way.
  std::thread feeder(
      [] { testing::feedPipe(testing::pipeSource16k(), std::vector<int16_t>(32000, 1000)); });
  ASSERT_TRUE(c.collector.waitForFrames(1600));
  c.stream->stop();
  // Counted only after stop has returned: buffers delivered while it runs are allowed, later ones
  // are not.
  size_t atStop = c.collector.count();
  feeder.join();
  // Another stream on the same source hears audio fed after the stop: the
  // server delivered it, and the stopped stream got none of it.
  Capture witness(CaptureDevice{"mic16", "Test Microphone"});
  testing::feedPipe(testing::pipeSource16k(), std::vector<int16_t>(16000, 1000));
  ASSERT_TRUE(witness.collector.waitForFrames(1600));
  EXPECT_EQ(c.collector.count(), atStop);
}

TEST(PulseCaptureServers, NoServerMeansNoDeviceStillAuthorized) {
  testing::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/socket");
  auto capture = newPulseCapture();
  EXPECT_EQ(capture->authorizationStatus(), Permission::authorized);
  EXPECT_FALSE(capture->defaultDevice());
  Collector collector;
  // The device is made by hand, since defaultDevice has none to give, so that start itself meets
  // the missing server.
  auto started = capture->start(CaptureDevice{"mic16", "x"}, collector, CaptureNotices{});
  ASSERT_TRUE(std::holds_alternative<CaptureError>(started));
  EXPECT_EQ(std::get<CaptureError>(started).step, CaptureError::Step::open);
  EXPECT_FALSE(std::get<CaptureError>(started).detail.empty());
}

TEST(PulseCaptureServers, StalledServerIsNoServer) {
  // A socket that takes connections and never answers.
  testing::TempDir dir;
  std::string path = dir / "stalled";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections complete as soon as they are queued here, without an accept, so the client
  // connects and then waits for a reply that never comes. The calls below must give up by
  // themselves.
  ASSERT_EQ(::listen(listener, 4), 0);
  testing::ScopedEnv server("PULSE_SERVER", "unix:" + path);
  auto capture = newPulseCapture();
  EXPECT_EQ(capture->authorizationStatus(), Permission::authorized);
  EXPECT_FALSE(capture->defaultDevice());
  ::close(listener);
}

TEST(PulseCaptureServers, RefusingServerMeansDenied) {
  VELMORA_NEEDS_PULSE_SERVER();
  testing::ScopedEnv server("PULSE_SERVER", testing::lockedServer());
  auto capture = newPulseCapture();
  // Only a server that refuses reads as denied; one that is absent or silent leaves the status
  // authorized, as the two tests above check.
  EXPECT_EQ(capture->authorizationStatus(), Permission::denied);
  EXPECT_FALSE(capture->defaultDevice());
}

}  // namespace
}  // namespace velmora
