#include "speech/task_text.h"

#include <gtest/gtest.h>

#include "transcript/transcript.h"

namespace velmora {
namespace {

// The results in one string: "-" for none, "|" after an utterance end,
// "FINAL" for the last, ";" between results.
std::string show(const TaskText::Results& results) {
  if (results.empty()) return "-";
  std::string out;
  for (const auto& r : results) {
    if (!out.empty()) out += ";";
    out += r.text + (r.endsUtterance ? " |" : "") + (r.isFinal ? " FINAL" : "");
  }
  return out;
}

TEST(TaskText, HoldsBackFlickerThatWouldReadAsARestart) {
  TaskText text(false);
  std::vector<std::string> shown;
  for (const char* hypothesis : {"the", "and mister", "and mister john", "but mr",
                                 "and mister john dash", "but mr john guess would"}) {
    shown.push_back(show(text.partial(hypothesis)));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"the", "and mister", "and mister john", "-",
                                             "and mister john dash", "but mr john guess would"}));
}

TEST(TaskText, UtteranceEndsMarkTheirWords) {
  TaskText text(false);
  EXPECT_EQ(show(text.partial("go")), "go");
  EXPECT_EQ(show(text.partial("go")), "-");  // unchanged
  EXPECT_EQ(show(text.utteranceEnd("go forward")), "go forward |");
  EXPECT_EQ(show(text.partial("ten")), "go forward ten");
  EXPECT_EQ(show(text.utteranceEnd("ten meters")), "go forward ten meters |");
  EXPECT_EQ(show(text.partial("um")), "go forward ten meters um");
  EXPECT_EQ(show(text.utteranceEnd("")), "go forward ten meters");  // noise without words
  EXPECT_EQ(show(text.finalResults()), "go forward ten meters | FINAL");
}

TEST(TaskText, EndThatReadsAsRestartIsBridged) {
  TaskText text(false);
  EXPECT_EQ(show(text.partial("the mister john")), "the mister john");
  // The decoder ends on a shorter text with another first word: it must
  // go out, so it is padded first.
  EXPECT_EQ(show(text.utteranceEnd("and mr john")), "and mr john    ;and mr john |");
  EXPECT_EQ(show(text.finalResults()), "and mr john | FINAL");
}

TEST(TaskText, Punctuation) {
  TaskText text(true);
  EXPECT_EQ(show(text.partial("i think i'm here")), "I think I'm here");
  EXPECT_EQ(show(text.utteranceEnd("i think i'm here")), "I think I'm here. |");
  EXPECT_EQ(show(text.partial("so is it")), "I think I'm here. So is it");
  EXPECT_EQ(show(text.finalResults()), "I think I'm here. | FINAL");
}

// The composer and the transcript judge a restart by the same rule: fed
// through a transcript, the results leave it equal to the last text,
// whatever the scripts and cases.
TEST(TaskText, TranscriptOfTheResultsEqualsTheLastText) {
  struct Step {
    enum { partial, end } kind;
    const char* words;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"ascii_flicker",
       {{Step::partial, "the"},
        {Step::partial, "and mister"},
        {Step::partial, "but mr"},
        {Step::end, "and mister john"}}},
      {"accents", {{Step::partial, "puis ca"}, {Step::partial, "à côté"}, {Step::end, "à côté"}}},
      {"combining_marks",
       {{Step::partial, "cafe\u0301 noir"}, {Step::partial, "caf\u00e9"}, {Step::end, "x"}}},
      {"unicode_case",
       {{Step::partial, "\u00c9t\u00e9 long"},
        {Step::partial, "\u00e9t\u00e9"},
        {Step::end, "\u00e9t\u00e9"}}},
      {"wide_characters",
       {{Step::partial, "\u4f60\u597d\u4e16\u754c"},
        {Step::partial, "\u518d\u89c1"},
        {Step::end, "\u518d\u89c1"}}},
  };
  for (const auto& c : cases) {
    TaskText text(false);
    Transcript transcript;
    std::string last;
    auto feed = [&](const TaskText::Results& results) {
      for (const auto& r : results) {
        transcript.add(r.text, r.endsUtterance);
        last = r.text;
      }
    };
    for (const auto& step : c.steps) {
      feed(step.kind == Step::partial ? text.partial(step.words) : text.utteranceEnd(step.words));
    }
    feed(text.finalResults());
    EXPECT_EQ(transcript.text(), last) << c.name;
  }
}

}  // namespace
}  // namespace velmora
