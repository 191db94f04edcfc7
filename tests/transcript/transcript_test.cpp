/*
 * Tables of cases drive Transcript and check the state it ends in: the committed segments, the
 * segment that may still change, whether that one is sealed, and the text joined from them. The
 * first suite plays sequences of add() calls. The second sets up one segment through the
 * constructor and adds a single text, which isolates the choice between revising a segment and
 * starting a new one. The third checks how firstWord() reduces a text to a word that can be
 * compared. The cases share no state, so they can run in any order.
 */
#include "transcript/transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

struct Step {
  std::string text;
  // Seals the segment: later text must then begin with all of it, or it is committed and a new one
  // starts.
  bool end = false;
};

struct AddCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> committed;
  std::string segment;
  // Expected after the last step. Text that is not blank clears an earlier seal unless its own
  // step sets `end`, while blank text leaves the seal as it was.
  bool sealed;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AddCase.
// Without it, a failure would show the parameter as raw bytes.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class TranscriptAdd : public ::testing::TestWithParam<AddCase> {};

TEST_P(TranscriptAdd, EndsInExpectedState) {
  const AddCase& c = GetParam();
  Transcript t;
  // Only the state after the last step is compared; to pin down one in between, add a case that
  // stops there.
  for (const auto& step : c.steps) t.add(step.text, step.end);
  EXPECT_EQ(t.committed(), c.committed);
  EXPECT_EQ(t.segment(), c.segment);
  EXPECT_EQ(t.sealed(), c.sealed);
  EXPECT_EQ(t.text(), c.text);
}

// A blank step changes no text, but its `end` still seals a segment that has some: "hello" then "
// " with `end` leaves "hello" sealed, and "goodbye" then commits it. The comparison uses the
// untrimmed segment: "hello" does not begin with the sealed "hello ", so the result is "hello
// hello", though the committed entry is trimmed. The names become part of the test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TranscriptAdd,
    ::testing::Values(
        AddCase{"nothing", {}, {}, "", false, ""},
        AddCase{"growing",
                {{"hello"}, {"hello world"}, {"hello world how are you"}},
                {},
                "hello world how are you",
                false,
                "hello world how are you"},
        AddCase{"shortened", {{"hello world"}, {"hello"}}, {}, "hello", false, "hello"},
        AddCase{"restart",
                {{"hello world how are you"}, {"great"}},
                {"hello world how are you"},
                "great",
                false,
                "hello world how are you great"},
        AddCase{"restart_then_grow",
                {{"hello world how are you"}, {"great"}, {"great thanks"}},
                {"hello world how are you"},
                "great thanks",
                false,
                "hello world how are you great thanks"},
        AddCase{"sealed_grows",
                {{"see you", true}, {"see you tomorrow"}},
                {},
                "see you tomorrow",
                false,
                "see you tomorrow"},
        AddCase{"sealed_restarts",
                {{"see you", true}, {"tomorrow"}},
                {"see you"},
                "tomorrow",
                false,
                "see you tomorrow"},
        AddCase{"blank_seals", {{"hello"}, {"  ", true}}, {}, "hello", true, "hello"},
        AddCase{"blank_seal_then_new",
                {{"hello"}, {"  ", true}, {"goodbye"}},
                {"hello"},
                "goodbye",
                false,
                "hello goodbye"},
        AddCase{"blank_never_unseals", {{"hello", true}, {""}}, {}, "hello", true, "hello"},
        AddCase{"seal_on_empty_is_cleared", {{"", true}, {"hi"}}, {}, "hi", false, "hi"},
        AddCase{"trimmed_commit",
                {{"  "}, {"hello world \n"}, {"bye"}},
                {"hello world"},
                "bye",
                false,
                "hello world bye"},
        AddCase{"interior_space_kept", {{"a  b"}}, {}, "a  b", false, "a  b"},
        AddCase{"trailing_space_sealed",
                {{"hello ", true}, {"hello"}},
                {"hello"},
                "hello",
                false,
                "hello hello"},
        AddCase{"trailing_space_open", {{"hello "}, {"hello"}}, {}, "hello", false, "hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// The restart rule, decided through add(): a yes commits the old segment.
struct RuleCase {
  const char* name;
  std::string segment;
  bool sealed;
  std::string incoming;
  bool restarts;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RestartRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RestartRule, CommitsOnlyOnRestart) {
  const RuleCase& c = GetParam();
  // Starts with nothing committed, so the count below is 1 exactly when add() restarted.
  Transcript t({}, c.segment, c.sealed);
  t.add(c.incoming);
  EXPECT_EQ(t.committed().size(), c.restarts ? 1u : 0u);
  // Holds for both outcomes: the incoming text replaces the old segment or becomes the new one,
  // untrimmed either way.
  EXPECT_EQ(t.segment(), c.incoming);
}

const std::string kCafe = "cafe";
const std::string kCafeDecomposed = "cafe\u0301";  // e + combining acute
// One code point for the accented letter, where kCafeDecomposed has two: the bytes differ, but the
// texts are canonically equivalent.
const std::string kCafePrecomposed = "caf\u00e9";

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestartRule,
    ::testing::Values(
        RuleCase{"empty_segment", "", false, "hello", false},
        RuleCase{"blank_sealed_segment", "  ", true, "hello", false},
        RuleCase{"grows", "hello", false, "hello world", false},
        RuleCase{"same_text_sealed", "hello world", true, "hello world", false},
        RuleCase{"prefix_by_characters", "see you", true, "see your friends", false},
        RuleCase{"sealed_shorter", "see you later", true, "see", true},
        RuleCase{"sealed_other", "see you", true, "tomorrow", true},
        RuleCase{"shortened", "hello world", false, "hello", false},
        RuleCase{"longer", "I scream", false, "ice cream today", false},
        RuleCase{"same_length", "abc def", false, "xyz uvw", false},
        RuleCase{"same_first_word", "Hello world how are you", false, "hello, there", false},
        RuleCase{"other_first_word", "hello world how are you", false, "great", true},
        RuleCase{"punctuation_first_word", "hello world how are you", false, "\u2026 okay", true},
        RuleCase{"untrimmed_sealed", "hello ", true, "hello", true},
        RuleCase{"untrimmed_open", "hello ", false, "hello", false},
        // Characters, not scalars: a combining accent makes "e" another
        // character, so the decomposed text does not continue "cafe".
        RuleCase{"combining_accent_is_new_character", kCafe, true, kCafeDecomposed + " au lait",
                 true},
        // Canonically equivalent characters match.
        RuleCase{"precomposed_continues_decomposed", kCafeDecomposed, true,
                 kCafePrecomposed + " au lait", false},
        // A decomposed letter and an emoji with a modifier count as one
        // character each: 5 characters are not shorter than "ab cd", 3 are,
        // however many scalars or bytes they take.
        RuleCase{"length_in_characters_equal", "ab cd", false,
                 "x\u0301\u0301\u0301 yz\U0001F44D\U0001F3FD", false},
        RuleCase{"length_in_characters_shorter", "ab cd", false,
                 "x\u0301\u0301\u0301 \U0001F44D\U0001F3FD", true},
        // Marks below and above in either order are the same character, up
        // to the 30 marks on one base that real text never exceeds.
        RuleCase{"thirty_marks_in_other_order", "a" + repeat("\u0316\u0301", 15), true,
                 "a" + repeat("\u0301\u0316", 15) + " more", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FirstWordCase {
  const char* name;
  std::string in;
  std::string out;
};

void PrintTo(const FirstWordCase& c, std::ostream* os) { *os << c.name; }

class FirstWord : public ::testing::TestWithParam<FirstWordCase> {};

// Compares bytes, so the expected values must have the same composed or decomposed form as the
// result.
TEST_P(FirstWord, Normalises) { EXPECT_EQ(Transcript::firstWord(GetParam().in), GetParam().out); }

// The word ends at the first white space after any leading space, and U+2003 counts as such.
// Punctuation and symbols are dropped inside it too, so "1+1" gives "11". A word made up of them
// gives an empty result rather than the next word: "... hello" gives "". Lowercasing can lengthen
// the text: U+0130 becomes "i" and U+0307.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstWord,
    ::testing::Values(FirstWordCase{"comma", "Hello, world", "hello"},
                      FirstWordCase{"surrounding_space", "  Hi\n", "hi"},
                      FirstWordCase{"ascii_apostrophe", "don't stop", "dont"},
                      FirstWordCase{"curly_apostrophe", "don\u2019t stop", "dont"},
                      FirstWordCase{"hyphen", "e-mail me", "email"},
                      FirstWordCase{"currency", "$5 off", "5"},
                      FirstWordCase{"math", "1+1 equals two", "11"},
                      FirstWordCase{"leading_dots", "...hello world", "hello"},
                      FirstWordCase{"dots_alone", "... hello", ""},
                      FirstWordCase{"inverted_question", "\u00bfQu\u00e9 tal?", "qu\u00e9"},
                      FirstWordCase{"accented_capital", "\u00c9COLE", "\u00e9cole"},
                      FirstWordCase{"dotted_capital_i", "\u0130stanbul", "i\u0307stanbul"},
                      FirstWordCase{"emoji", "\U0001F600 great", ""},
                      FirstWordCase{"empty", "", ""}, FirstWordCase{"only_space", " \t\u2003", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transcript, CopiesAreIndependent) {
  Transcript a;
  a.add("hello world how are you");
  Transcript b = a;
  // Restarts in the copy, which changes both its committed list and its segment; storage shared
  // with `a` would show in the text of `a`.
  b.add("great");
  EXPECT_EQ(a.text(), "hello world how are you");
  EXPECT_EQ(b.text(), "hello world how are you great");
}

TEST(Transcript, EmptyCommittedEntriesLeaveNoGap) {
  // The empty entry would put two spaces between "one" and "two" if it were joined like the
  // others. The spaces around the segment must not reach the text either.
  Transcript t({"one", "", "two"}, " three ");
  EXPECT_EQ(t.text(), "one two three");
}

}  // namespace
}  // namespace velmora
