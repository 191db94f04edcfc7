#include "speech/utterance_cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Steps of 20 ms: a letter per step, "s" a 440 Hz tone at -10 dBFS, "n"
// steady noise at -35 dBFS, "." digital silence; what the cutter says
// each step, as "q" quiet, "S" speech, "E" the end.
std::string cut(const std::string& steps) {
  UtteranceCutter cutter;
  std::string said;
  uint32_t state = 1;
  size_t t = 0;
  for (char kind : steps) {
    std::vector<int16_t> step(320);
    for (auto& sample : step) {
      state = state * 1103515245u + 12345u;
      const double noise = (static_cast<double>((state >> 16) % 2001) / 1000.0 - 1.0) * 1000;
      const double tone = 10000 * std::sin(2 * M_PI * 440 * static_cast<double>(t++) / 16000);
      sample = static_cast<int16_t>(kind == 's' ? tone : kind == 'n' ? noise : 0);
    }
    switch (cutter.hear(step)) {
      case UtteranceCutter::Step::quiet: said += 'q'; break;
      case UtteranceCutter::Step::speech: said += 'S'; break;
      case UtteranceCutter::Step::ended: said += 'E'; break;
    }
  }
  return said;
}

TEST(UtteranceCutter, EndsAnUtteranceAfterAPauseAndHearsNoiseAsTheRoom) {
  const std::string pause(29, '.');  // 0.58 s: not yet an end
  struct Case {
    const char* name;
    std::string steps;
    std::string said;
  } cases[] = {
      {"silence", std::string(50, '.'), std::string(50, 'q')},
      {"word_then_pause", "..sss" + pause + "..", "qqSSS" + std::string(29, 'S') + "Eq"},
      {"short_pause_within", "sss" + pause + "sss" + pause + ".",
       "SSS" + std::string(29, 'S') + "SSS" + std::string(29, 'S') + "E"},
      // After the room is known (see below).
      {"word_in_noise", std::string(100, 'n') + "sss" + std::string(30, 'n'),
       cut(std::string(100, 'n')) + "SSS" + std::string(29, 'S') + "E"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut(c.steps), c.said) << c.name;
}

// Until the room is known (0.3 s) anything above the floor may be speech,
// so that a word from the first step on is kept; steady noise then ends
// that utterance, and is never speech again.
TEST(UtteranceCutter, SteadyNoiseOpensNoUtteranceOnceTheRoomIsKnown) {
  const std::string said = cut(std::string(400, 'n'));
  const size_t end = said.find('E');
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(end, 50u);
  EXPECT_EQ(said.substr(end + 1), std::string(400 - end - 1, 'q'));
}

TEST(UtteranceCutter, NoUtteranceIsLongerThanTheModelReads) {
  std::string speech;
  while (speech.size() < 1500) speech += "sssss.";  // words and the gaps between them
  const std::string said = cut(speech);
  const size_t end = said.find('E');
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ((end + 1) * 320, UtteranceCutter::kLongest);
  EXPECT_EQ(said[end + 1], 'S');  // the speech goes on in a new utterance
}

}  // namespace
}  // namespace velmora
