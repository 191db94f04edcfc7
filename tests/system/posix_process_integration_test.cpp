// The real process's standard streams.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "support/audio_files.h"
#include "support/run_tool.h"

namespace velmora {
namespace {

sf_count_t frames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  sf_close(file);
  return info.frames;
}

// A parent may start us with a standard stream closed; the files opened
// later must not take its number, or event lines or the meter would land
// in the recording.
TEST(PosixProcess, ClosedStandardStreamsAreNotReused) {
  testing::TempDir dir;
  const std::string input = testing::goForwardWav(dir.path(), testing::kSlowBuild ? 8 : 0);
  for (int closed : {1, 2}) {
    const std::string take = dir / ("take" + std::to_string(closed) + ".wav");
    testing::LiveTool tool(testing::toolPath(),
                           {"listen", "--audio-in", input, "--audio-out", take, "--debug"},
                           {{"PULSE_SERVER", "unix:/nonexistent/socket"}}, {closed});
    auto run = tool.wait();
    EXPECT_EQ(run.status, 0) << closed;
    // The stream left open still carries its lines.
    EXPECT_NE((closed == 1 ? run.err : run.out).find(closed == 1 ? "input " : "final"),
              std::string::npos)
        << closed;
    EXPECT_EQ(frames(take), frames(input)) << closed;
  }
}

}  // namespace
}  // namespace velmora
