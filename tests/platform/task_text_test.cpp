/*
 * Feeds successive hypotheses of one recognition task to TaskText and compares the results it
 * returns, which show() turns into short strings. Each object carries state through its test, so
 * the order of calls matters: the text of an ended utterance stays in front of all that follows,
 * up to finalResults.
 */
#include "platform/task_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The results in one string: "-" for none, "|" after an utterance end, ";"
// between results.
std::string show(const TaskText::Results& results) {
  if (results.empty()) return "-";
  std::string out;
  for (const auto& r : results) {
    if (!out.empty()) out += ";";
    out += r.text + (r.endsUtterance ? " |" : "") + (r.isFinal ? " FINAL" : "");
  }
  return out;
}

// "but mr" has another first word and is shorter than the text shown, so it is held back. "but mr
// john guess would" also changes the first word but is longer, and passes.
TEST(TaskText, HoldsBackFlickerThatWouldReadAsARestart) {
  TaskText text(false);
  std::vector<std::string> shown;
  for (const char* hypothesis :
       {"the", "and mister", "and mister john", "but mr", "and mister john dash", "but mr john guess would"}) {
    shown.push_back(show(text.partial(hypothesis)));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"the", "and mister", "and mister john", "-",
                                             "and mister john dash", "but mr john guess would"}));
}

TEST(TaskText, ResultsCarryTheWholeTask) {
  TaskText text(false);
  EXPECT_EQ(show(text.partial("go")), "go");
  EXPECT_EQ(show(text.partial("go")), "-");  // unchanged
  EXPECT_EQ(show(text.utteranceEnd("go forward")), "go forward |");
  EXPECT_EQ(show(text.utteranceEnd("")), "-");  // noise without words
  EXPECT_EQ(show(text.partial("ten")), "go forward ten");
  EXPECT_EQ(show(text.finalResults("ten meters")), "go forward ten meters | FINAL");
}

TEST(TaskText, Punctuation) {
  TaskText text(true);
  EXPECT_EQ(show(text.partial("i think i'm here")), "I think I'm here");
  EXPECT_EQ(show(text.utteranceEnd("i think i'm here")), "I think I'm here. |");
  EXPECT_EQ(show(text.partial("so is it")), "I think I'm here. So is it");
  EXPECT_EQ(show(text.finalResults("")), "I think I'm here. | FINAL");
}

// A partial padded with spaces comes before the utterance end: "and mr john" has 11 characters and
// gets four spaces to match the 15 of "the mister john".
TEST(TaskText, EndThatReadsAsRestartIsBridged) {
  TaskText text(false);
  EXPECT_EQ(show(text.partial("the mister john")), "the mister john");
  // The decoder settles on a shorter text with another first word.
  EXPECT_EQ(show(text.utteranceEnd("and mr john")), "and mr john    ;and mr john |");
  EXPECT_EQ(show(text.finalResults("")), "and mr john | FINAL");
}

}  // namespace
}  // namespace velmora
