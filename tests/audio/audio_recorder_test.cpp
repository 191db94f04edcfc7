/*
 * Exercises the recorder against real files and reads them back with libsndfile or as plain bytes.
 * A test appends buffers, closes the recorder, then checks the file and the error lines that the
 * fake process collected. Writing runs on the recorder's own thread, so it is close() that settles
 * both, and content is checked after it.
 */
#include "audio/audio_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "fakes/fake_process.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Samples are interleaved, so the frame count is their number divided by the channels: two samples
// make two mono frames or one stereo frame.
AudioBuffer buffer(std::vector<float> samples, uint32_t channels = 1, double rate = 16000) {
  return AudioBuffer{rate, channels, std::move(samples)};
}

struct ReadBack {
  SF_INFO info{};
  std::vector<short> samples;
};

// libsndfile fills `info` from the header; a headerless raw file needs it filled in by the caller.
// sf_readf_short counts frames, so the vector needs room for frames times channels.
ReadBack readBack(const std::string& path, SF_INFO info = {}) {
  ReadBack r;
  r.info = info;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &r.info);
  EXPECT_TRUE(file) << path << ": " << sf_strerror(nullptr);
  if (!file) return r;
  r.samples.resize(static_cast<size_t>(r.info.frames * r.info.channels));
  sf_readf_short(file, r.samples.data(), r.info.frames);
  sf_close(file);
  return r;
}

// A file that cannot be examined gives -1, which equals no set of permission bits.
int modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// An unknown extension such as .ogg, or none, gives WAV. The samples are 16-bit PCM whichever
// container is chosen.
TEST(AudioRecorder, ContainerFollowsExtension) {
  struct Case {
    const char* name;
    int major;
  } cases[] = {{"take.wav", SF_FORMAT_WAV},   {"take.WAV", SF_FORMAT_WAV},
               {"take.ogg", SF_FORMAT_WAV},   {"take", SF_FORMAT_WAV},
               {"take.caf", SF_FORMAT_CAF},   {"take.aif", SF_FORMAT_AIFF},
               {"take.aiff", SF_FORMAT_AIFF}, {"take.aifc", SF_FORMAT_AIFF},
               {"take.raw", SF_FORMAT_RAW},   {"take.pcm", SF_FORMAT_RAW}};
  testing::TempDir dir;
  for (const auto& c : cases) {
    FakeProcess process;
    std::string path = dir / c.name;
    {
      AudioRecorder recorder(path, process);
      recorder.append(buffer({0.5f, -0.5f, 1.5f, -1.0f, 0.25f, 0.0f}, 2, 48000));
      recorder.append(buffer({0.1f, 0.2f}, 2, 48000));
      // Far out of range, infinite or not a number.
      const float inf = std::numeric_limits<float>::infinity();
      recorder.append(buffer({inf, -inf, 3e14f, -1e30f, std::nanf(""), 1.0f}, 2, 48000));
      recorder.close();
    }
    EXPECT_EQ(process.err(), "") << c.name;
    SF_INFO raw{};
    // Raw files carry no header, so rate, channels and sample format have to be stated for
    // reading.
    if (c.major == SF_FORMAT_RAW)
      raw = SF_INFO{0, 48000, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16, 0, 0};
    ReadBack r = readBack(path, raw);
    EXPECT_EQ(r.info.format & SF_FORMAT_TYPEMASK, c.major) << c.name;
    EXPECT_EQ(r.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << c.name;
    EXPECT_EQ(r.info.samplerate, 48000) << c.name;
    EXPECT_EQ(r.info.channels, 2) << c.name;
    // Rounded, and clipped rather than wrapped.
    EXPECT_EQ(r.samples, (std::vector<short>{16384, -16384, 32767, -32768, 8192, 0, 3277, 6554,
                                             32767, -32768, 32767, -32768, 0, 32767}))
        << c.name;
  }
}

TEST(AudioRecorder, LittleEndianSamplesInAiffAndRaw) {
  testing::TempDir dir;
  for (const char* name : {"take.aiff", "take.raw"}) {
    FakeProcess process;
    AudioRecorder recorder(dir / name, process);
    // The value scales to 0x0102, or 258, whose two bytes differ, so low byte first reads 02 01.
    // AIFF is big-endian by default, so this order has to be asked for.
    recorder.append(buffer({0x0102 / 32768.0f}));
    recorder.close();
    std::ifstream in(dir / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x02\x01", 2)) << name;
  }
}

// A mask of 0 takes no bits away from a new file's mode, and an existing 0644 file keeps its mode
// when merely truncated, so 0600 has to be set explicitly.
TEST(AudioRecorder, OwnerOnlyWhateverTheUmask) {
  testing::TempDir dir;
  for (mode_t mask : {022, 077, 0}) {
    for (bool existing : {false, true}) {
      // The mask appears in decimal, 022 as 18, and the flag as 0 or 1, so each combination has a
      // path of its own.
      std::string path = dir / ("take" + std::to_string(mask) + std::to_string(existing) + ".wav");
      if (existing) {
        std::ofstream(path) << "old";
        ::chmod(path.c_str(), 0644);
      }
      // The file is made on the recorder's own thread: the mask holds
      // until it is closed.
      mode_t old = ::umask(mask);
      FakeProcess process;
      AudioRecorder recorder(path, process);
      recorder.append(buffer({0.1f}));
      recorder.close();
      ::umask(old);
      EXPECT_EQ(modeOf(path), 0600) << path;
      EXPECT_EQ(readBack(path).info.frames, 1) << "an existing file is replaced";
    }
  }
}

TEST(AudioRecorder, NothingCreatedWithoutUsableAudio) {
  testing::TempDir dir;
  FakeProcess process;
  AudioRecorder recorder(dir / "take.wav", process);
  recorder.append(buffer({}));                     // zero frames
  recorder.append(AudioBuffer{0, 1, {0.1f}});      // no rate
  recorder.append(AudioBuffer{16000, 0, {0.1f}});  // no channels
  // A pass here may only mean that the recorder's thread has not got there yet; the same check
  // after close() is the binding one.
  EXPECT_FALSE(fs::exists(dir / "take.wav"));
  recorder.close();
  EXPECT_FALSE(fs::exists(dir / "take.wav"));
  EXPECT_EQ(process.err(), "");
}

// The buffer without a rate counts as unusable, not as a change of format, so recording goes on: 2
// + 1 = 3 frames.
TEST(AudioRecorder, SkipsUnusableBuffersWhileRecording) {
  testing::TempDir dir;
  FakeProcess process;
  AudioRecorder recorder(dir / "take.wav", process);
  recorder.append(buffer({0.1f, 0.2f}));
  recorder.append(buffer({}));
  recorder.append(AudioBuffer{0, 1, {0.5f}});
  recorder.append(buffer({0.3f}));
  recorder.close();
  EXPECT_EQ(readBack(dir / "take.wav").info.frames, 3);
  EXPECT_EQ(process.err(), "");
}

TEST(AudioRecorder, FailuresWriteOneLineAndStopRecording) {
  testing::TempDir dir;
  fs::create_directory(dir / "a-directory");
  struct Case {
    std::string path;
    std::string line;
  } cases[] = {
      {dir / "missing/take.wav", "audio-out: No such file or directory\n"},
      {dir / "a-directory", "audio-out: Is a directory\n"},
  };
  for (const auto& c : cases) {
    FakeProcess process;
    AudioRecorder recorder(c.path, process);
    // The later appends must not repeat the error: three buffers, one line.
    for (int i = 0; i < 3; ++i) recorder.append(buffer({0.1f}));
    recorder.close();
    EXPECT_EQ(process.err(), c.line);
  }
}

TEST(AudioRecorder, ChangedFormatEndsRecordingAndKeepsWhatWasWritten) {
  testing::TempDir dir;
  FakeProcess process;
  AudioRecorder recorder(dir / "take.wav", process);
  recorder.append(buffer({0.1f, 0.2f}));
  // Two samples in two channels are one frame of another layout. It ends the recording for good:
  // the mono buffer after it is dropped as well, leaving the first 2 frames.
  recorder.append(buffer({0.1f, 0.2f}, 2));
  recorder.append(buffer({0.1f}));
  recorder.close();
  EXPECT_EQ(process.err(),
            "audio-out: the audio format changed from 16000 Hz, 1 channels to 16000 Hz, 2 "
            "channels\n");
  EXPECT_EQ(readBack(dir / "take.wav").info.frames, 2);
}

TEST(AudioRecorder, FullDiskIsOneLine) {
  testing::TempDir dir;
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  {
    // The inner block destroys the recorder before the unmount, which would fail while a file
    // there is open.
    FakeProcess process;
    AudioRecorder recorder(dir / "take.wav", process);
    // 100 buffers of 320 two-byte samples are 64,000 bytes, well over the 16,384 the file system
    // holds.
    for (int i = 0; i < 100; ++i) recorder.append(buffer(std::vector<float>(320, 0.1f)));
    recorder.close();
    EXPECT_EQ(process.err(), "audio-out: System error : No space left on device.\n");
    EXPECT_GT(readBack(dir / "take.wav").info.frames, 0);
  }
  ::umount(dir.path().c_str());
}

// In a folder that is sticky and writable by others, a link planted at the
// path is refused with one line, and what it leads to is left alone;
// elsewhere a link is the user's own, and is followed.
TEST(AudioRecorder, LinkInASharedFolderIsRefused) {
  for (bool shared : {true, false}) {
    testing::TempDir dir;
    const std::string mine = dir / "mine.wav";
    std::ofstream(mine) << "my words";
    const std::string folder = dir / "tmp";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), shared ? 01777 : 0755);
    const std::string path = folder + "/take.wav";
    fs::create_symlink(mine, path);
    FakeProcess process;
    AudioRecorder recorder(path, process);
    recorder.append(buffer({0.1f}));
    recorder.close();
    if (shared) {
      EXPECT_EQ(process.err(), "audio-out: " + path +
                                   " is a symbolic link in a folder that others can write to;"
                                   " not recording\n");
      std::ifstream in(mine);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my words");
    } else {
      EXPECT_EQ(process.err(), "");
      EXPECT_EQ(readBack(mine).info.frames, 1);
    }
  }
}

// A FIFO with no reader, or one whose reader never reads, must not hold
// up capture: appending stays quick, recording gives up with one line, and
// close() returns.
TEST(AudioRecorder, FifoNeverHoldsUpCapture) {
  testing::TempDir dir;
  std::string fifo = dir / "take.raw";  // libsndfile writes no header into a pipe
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    FakeProcess process;
    AudioRecorder recorder(fifo, process);
    // With no reader, a blocking open for writing would wait until one came; a non-blocking one
    // fails at once with ENXIO, the message expected below.
    recorder.append(buffer({0.1f}));
    recorder.close();
    EXPECT_EQ(process.err(), "audio-out: No such device or address\n");
  }
  // As in the executable, a reader going away is an error, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  // O_NONBLOCK lets this open return although no writer is there yet.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
  ASSERT_GE(reader, 0);
  FakeProcess process;
  // The 3000 buffers below hold 960 frames, or 20 ms, each and make 11,520,000 bytes of 16-bit
  // samples. Nobody drains the pipe, so the recorder must give up for close() to return.
  AudioRecorder recorder(fifo, process);
  // 60 s of 48 kHz stereo: far more than the pipe holds.
  for (int i = 0; i < 3000; ++i) recorder.append(buffer(std::vector<float>(1920, 0.1f), 2, 48000));
  recorder.close();
  EXPECT_EQ(process.err(), "audio-out: the disk is not keeping up; recording stopped\n");
  ::close(reader);
}

// Closing before the first buffer is final too: a late append must not create the file.
TEST(AudioRecorder, NoReopenAfterClose) {
  testing::TempDir dir;
  FakeProcess process;
  AudioRecorder recorder(dir / "take.wav", process);
  recorder.close();
  recorder.append(buffer({0.1f}));
  EXPECT_FALSE(fs::exists(dir / "take.wav"));
}

// The capture thread appends while the main thread closes: no write may
// reach the file after close() returns, and nothing may race.
TEST(RecorderThreads, AppendWhileClosing) {
  testing::TempDir dir;
  for (int round = 0; round < 20; ++round) {
    FakeProcess process;
    std::string path = dir / ("take" + std::to_string(round) + ".wav");
    AudioRecorder recorder(path, process);
    std::atomic<bool> go = true;
    std::thread capture([&] {
      // Faster than real time, but not faster than a disk.
      while (go) {
        // 96 frames are 6 ms of audio at 16 kHz, sent at intervals of 50 microseconds or more.
        recorder.append(buffer(std::vector<float>(96, 0.1f)));
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    // The delay runs from 0 to 4 ms over the rounds, so that the close meets the appends at
    // different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
    recorder.close();
    auto framesAtClose = fs::exists(path) ? readBack(path).info.frames : 0;
    // Gives the capture thread time to append after the close, so that a late write would show in
    // the frame count.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The thread uses the recorder and the flag by reference, so it has to be joined before either
    // goes out of scope.
    go = false;
    capture.join();
    EXPECT_EQ(fs::exists(path) ? readBack(path).info.frames : 0, framesAtClose);
    EXPECT_EQ(process.err(), "");
  }
}

}  // namespace
}  // namespace velmora
