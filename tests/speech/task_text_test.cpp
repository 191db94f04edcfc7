#include "speech/task_text.h"

#include <gtest/gtest.h>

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

TEST(TaskText, LiveWordsStandUntilRevised) {
  TaskText text(false);
  std::optional<size_t> first, second;
  EXPECT_EQ(show(text.partial("go")), "go");
  EXPECT_EQ(show(text.partial("go")), "-");  // unchanged
  EXPECT_EQ(show(text.utteranceEnd("go forward", first)), "go forward");
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(show(text.partial("ten")), "go forward ten");
  // The revision comes while the next utterance is live: no end mark yet.
  EXPECT_EQ(show(text.revise(*first, "go forward")), "-");
  EXPECT_EQ(show(text.utteranceEnd("ten meter", second)), "go forward ten meter");
  EXPECT_EQ(show(text.revise(*second, "ten meters")), "go forward ten meters |");
  std::optional<size_t> none;
  EXPECT_EQ(show(text.utteranceEnd("", none)), "-");  // noise without words
  EXPECT_FALSE(none);
  EXPECT_EQ(show(text.finalResults()), "go forward ten meters | FINAL");
}

TEST(TaskText, RevisionThatReadsAsRestartIsBridged) {
  TaskText text(false);
  std::optional<size_t> index;
  EXPECT_EQ(show(text.partial("the mister john")), "the mister john");
  // The live decoder ends on a shorter text with another first word: shown
  // later; the revision must go out, so it is padded first.
  EXPECT_EQ(show(text.utteranceEnd("and mr john", index)), "-");
  EXPECT_EQ(show(text.revise(*index, "and mr john")), "and mr john    ;and mr john |");
  EXPECT_EQ(show(text.finalResults()), "and mr john | FINAL");
}

TEST(TaskText, Punctuation) {
  TaskText text(true);
  std::optional<size_t> index;
  EXPECT_EQ(show(text.partial("i think i'm here")), "I think I'm here");
  EXPECT_EQ(show(text.utteranceEnd("i think i'm here", index)), "I think I'm here.");
  EXPECT_EQ(show(text.partial("so is it")), "I think I'm here. So is it");
  EXPECT_EQ(show(text.revise(*index, "i think i am here")), "I think I am here. So is it");
  EXPECT_EQ(show(text.finalResults()), "I think I am here. | FINAL");
}

}  // namespace
}  // namespace velmora
