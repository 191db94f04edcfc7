#include "speech/task_text.h"

#include <gtest/gtest.h>

#include "transcript/transcript.h"
#include "transcript/unicode_text.h"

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

// A hypothesis that would read as a restart waits until it no longer
// does, or until the next one starts with the same new word: then it goes
// out after a bridge. New starts that flicker ("mr", "and", "mr") wait.
TEST(TaskText, HoldsBackFlickerThatWouldReadAsARestart) {
  TaskText text(TaskText::Style::plain);
  std::vector<std::string> shown;
  for (const char* hypothesis : {"the", "and mister", "and mister john", "but mr",
                                 "and mister john dash", "but mr john guess would", "mr john dash",
                                 "and mr john", "mr john dashwood", "mr john dashwood had"}) {
    shown.push_back(show(text.partial(hypothesis)));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"the", "and mister", "and mister john", "-",
                                             "and mister john dash", "but mr john guess would", "-",
                                             "-", "-", "but mr john guess;mr john dashwood had"}));
}

TEST(TaskText, UtteranceEndsMarkTheirWords) {
  TaskText text(TaskText::Style::plain);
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
  struct Case {
    const char* shown;
    const char* ended;
    const char* results;
  } cases[] = {
      // The decoder ends on a shorter text with another first word: it
      // must go out, so the start of what was shown goes first.
      {"the mister john", "and mr john", "the mister;and mr john |"},
      {"do you sport a", "i do not", "do you;i do not |"},
      // Not even the first word fits: as many of its characters as do.
      {"unbelievable things", "so it", "unbel;so it |"},
      {"\u00e9te\u0301 long", "a", "\u00e9;a |"},
  };
  for (const auto& c : cases) {
    TaskText text(TaskText::Style::plain);
    EXPECT_EQ(show(text.partial(c.shown)), c.shown);
    EXPECT_EQ(show(text.utteranceEnd(c.ended)), c.results) << c.shown;
  }
}

TEST(TaskText, Punctuation) {
  TaskText text(TaskText::Style::sentences);
  EXPECT_EQ(show(text.partial("i think i'm here")), "I think I'm here");
  EXPECT_EQ(show(text.utteranceEnd("i think i'm here")), "I think I'm here. |");
  EXPECT_EQ(show(text.partial("so is it")), "I think I'm here. So is it");
  EXPECT_EQ(show(text.finalResults()), "I think I'm here. | FINAL");
}

// The composer and the transcript judge a restart by the same rule: fed
// through a transcript as the tool's own run does (with utterance ends),
// or as a host replays the event lines (trimmed texts, no ends), the
// results leave it equal to the last text, whatever the scripts and cases.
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
      {"new_start_kept",
       {{Step::partial, "and is due to"},
        {Step::partial, "mr john yeah"},
        {Step::partial, "mr john dead"},
        {Step::end, "mr john dashwood had"}}},
      {"reread_shorter_and_reworded",
       {{Step::partial, "do you sport a"}, {Step::end, "i do not"}, {Step::partial, "do list"}}},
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
      // Words shown, then the utterance read as no speech: the next
      // utterance replaces them rather than follows them.
      {"first_utterance_no_speech",
       {{Step::partial, "uh huh"}, {Step::end, ""}, {Step::partial, "so"}, {Step::end, "so it"}}},
  };
  for (const auto& c : cases) {
    TaskText text(TaskText::Style::plain);
    Transcript run;
    Transcript replay;
    std::string last;
    auto feed = [&](const TaskText::Results& results) {
      for (const auto& r : results) {
        run.add(r.text, r.endsUtterance);
        replay.add(run.text());
        last = r.text;
      }
    };
    for (const auto& step : c.steps) {
      feed(step.kind == Step::partial ? text.partial(step.words) : text.utteranceEnd(step.words));
    }
    feed(text.finalResults());
    EXPECT_EQ(run.text(), last) << c.name;
    EXPECT_EQ(replay.text(), last) << c.name;
  }
}

// Written text through the composer and the transcript: a number that
// grows ("twenty" 20, then "twenty five" 25) is a revision, never a
// restart that would leave "20" behind; what the host ends with is the
// final text; and every partial is the previous text or a revision of it.
TEST(TaskText, WrittenResultsKeepTheTranscriptWhole) {
  struct Step {
    enum { partial, end } kind;
    const char* words;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string final;
  } cases[] = {
      {"growing_number",
       {{Step::partial, "twenty"},
        {Step::partial, "twenty five"},
        {Step::partial, "twenty five dollars"},
        {Step::end, "twenty five dollars"}},
       "$25."},
      {"number_to_time",
       {{Step::partial, "seven"},
        {Step::partial, "seven thirty"},
        {Step::partial, "seven thirty p m"},
        {Step::end, "seven thirty p m"}},
       "7:30 p.m."},
      {"time_at_the_end", {{Step::partial, "seven"}, {Step::end, "seven thirty"}}, "7:30."},
      {"spoken_comma_then_utterance",
       {{Step::partial, "hello"},
        {Step::end, "hello comma"},
        {Step::partial, "how are"},
        {Step::end, "how are you"}},
       "Hello, how are you?"},
      {"digits",
       {{Step::partial, "five five"},
        {Step::partial, "five five five one two three four"},
        {Step::end, "five five five one two three four"}},
       "555-1234."},
      {"new_paragraph",
       {{Step::end, "dear anna comma new paragraph"},
        {Step::partial, "thanks"},
        {Step::end, "thanks for the note"}},
       "Dear anna,\n\nThanks for the note."},
      // A paragraph break first has nothing to break: the words misheard
      // for it while it was said give way to what follows.
      {"new_paragraph_first",
       {{Step::partial, "you dagger"},
        {Step::end, "new paragraph"},
        {Step::partial, "how"},
        {Step::partial, "how are you"},
        {Step::end, "how are you today"}},
       "\n\nHow are you today?"},
  };
  auto writer = std::make_shared<WrittenText>();
  for (const auto& c : cases) {
    TaskText text(TaskText::Style::written, writer);
    Transcript transcript;
    std::string last;
    auto feed = [&](const TaskText::Results& results) {
      for (const auto& r : results) {
        transcript.add(r.text, r.endsUtterance);
        last = r.text;
        EXPECT_EQ(transcript.text(), std::string(text::trim(r.text))) << c.name << ": " << r.text;
      }
    };
    for (const auto& step : c.steps) {
      feed(step.kind == Step::partial ? text.partial(step.words) : text.utteranceEnd(step.words));
    }
    feed(text.finalResults());
    EXPECT_EQ(last, c.final) << c.name;
    EXPECT_EQ(transcript.text(), text::trim(c.final)) << c.name;
  }
}

}  // namespace
}  // namespace velmora
