// The recording through the real executable, where a test needs a process
// of its own: killed mid-run, or run as another user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/audio_files.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

const std::map<std::string, std::string> kNoServer{{"PULSE_SERVER", "unix:/nonexistent/socket"}};

// The frames a recording's header declares, and its samples.
std::vector<short> recorded(const std::string& path, sf_count_t* declared = nullptr) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  samples.resize(static_cast<size_t>(sf_readf_short(file, samples.data(), info.frames)));
  sf_close(file);
  if (declared) *declared = info.frames;
  return samples;
}

// A run killed before it could close its recording still leaves a file
// whose header matches what is in it. The data of a write goes in before
// the header that counts it, so a kill between the two leaves that one
// write (one capture chunk, well under a tenth of a second) uncounted:
// the file plays, and holds every frame it declares.
TEST(AudioRecorderProcess, KilledRunLeavesAPlayableFile) {
  testing::TempDir dir;
  const std::string input = testing::librivoxRecordings().front();
  const std::string take = dir / "take.wav";
  testing::LiveTool tool({"listen", "--audio-in", input, "--audio-out", take}, kNoServer);
  ASSERT_NE(tool.readLine(30).find("listening"), std::string::npos);
  // Waits for a second of audio on disk: the event that matters, not a time.
  sf_count_t frames = 0;
  while (recorded(take, &frames).size() < 16000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  tool.signal(SIGKILL);
  EXPECT_EQ(tool.wait().status, -1);

  sf_count_t declared = 0;
  std::vector<short> samples = recorded(take, &declared);
  EXPECT_GE(declared, 16000);
  const uintmax_t counted = 44u + static_cast<uintmax_t>(declared) * 2;
  EXPECT_GE(std::filesystem::file_size(take), counted);
  EXPECT_LE(std::filesystem::file_size(take), counted + uintmax_t{1600} * 2);
  std::vector<short> original = recorded(input);
  ASSERT_LE(samples.size(), original.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), original.begin()));
}

// Another user's file that we may write but not make owner-only is not
// recorded into, and keeps what it held.
TEST(AudioRecorderProcess, FileThatCannotBeMadeOwnerOnlyIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string input = testing::goForwardWav(dir.path());
  ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
  const std::string theirs = dir / "theirs.wav";
  std::ofstream(theirs) << "their words";
  ::chmod(theirs.c_str(), 0666);

  // As nobody, with a home of nobody's own. Standard input stays open, so
  // the recording's end stops the run: nobody has no cache, and the model
  // loads from scratch while the recording plays.
  testing::LiveTool tool(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", testing::toolPath(), "listen",
       "--engine", "pocketsphinx", "--audio-in", input, "--audio-out", theirs},
      {{"PULSE_SERVER", "unix:/nonexistent/socket"},
       {"HOME", dir / "home"},
       {"XDG_CACHE_HOME", ""},
       {"XDG_STATE_HOME", ""},
       {"XDG_DATA_HOME", ""}});
  auto run = tool.wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.rfind("audio-out: cannot make the file readable by its owner only", 0), 0u)
      << run.err;
  const std::string err = testing::withoutLateReading(run.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << run.err;
  std::ifstream in(theirs);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "their words");
  struct stat st;
  ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

}  // namespace
}  // namespace velmora
