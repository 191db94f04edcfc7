#include <gtest/gtest.h>

#include "speech/whisper/greedy_decoder.h"

namespace velmora::whisper {
namespace {

// A model caught in a loop, against what people say.
TEST(RepeatsItself, TellsALoopFromSpeech) {
  struct Case {
    const char* text;
    bool loops;
  };
  const Case cases[] = {
      {" Go forward 10 meters. Go forward 10 meters.", true},
      {" No, no, no, no, no.", true},
      {" Thank you. Thank you. Thank you.", true},
      {" Go forward 10 meters.", false},
      {" I think, I think so.", false},
      {" It was very, very good.", false},
      {" That that is is fine.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(repeatsItself(c.text), c.loops) << c.text;
}

// A text that a model read on past the end of a short utterance, against
// repeats that do not end it.
TEST(EndsRepeating, TellsAnEchoAtTheEnd) {
  struct Case {
    const char* text;
    bool echo;
  };
  const Case cases[] = {
      {" Yes. Yes.", true},
      {" Delete that. Delete that.", true},
      {" Please call mom. Call mom!", true},
      {" Yes.", false},
      {" It was very, very good.", false},
      {" Yes, yes, I see.", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(endsRepeating(c.text), c.echo) << c.text;
}

}  // namespace
}  // namespace velmora::whisper
