#include "language/word_list.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Good lines become words, each bad one a problem naming its line and why,
// and the lines after a bad one are still used.
TEST(WordList, GoodLinesAreUsedAndBadOnesNamed) {
  const std::string text =
      "# my words\n"
      "Velmora\n"
      "  PostgreSQL = postgres q l   # a database\n"
      "Kubernetes = [K UW B ER N EH T IY Z]\n"
      "New York Times\n"
      "Nakamura-san\n"
      "\n"
      "= nothing before\n"
      "R2D2\n"
      "R2D2 = are too dee too\n"
      "Blank =\n"
      "Bad = [K UW XX]\n"
      "Open = [K UW\n"
      "Odd = what?\n"
      "1234 = one two three four\n";
  WordList list = readWordList(text);
  struct Expected {
    const char* written;
    const char* word;
    std::vector<std::string> spoken;
    bool phones;
  } expected[] = {
      {"Velmora", "velmora", {}, false},
      {"PostgreSQL", "postgresql", {"postgres", "q", "l"}, false},
      {"Kubernetes", "kubernetes", {"K", "UW", "B", "ER", "N", "EH", "T", "IY", "Z"}, true},
      {"New York Times", "new_york_times", {}, false},
      {"Nakamura-san", "nakamura-san", {}, false},
      {"R2D2", "r2d2", {"are", "too", "dee", "too"}, false},
  };
  ASSERT_EQ(list.words.size(), std::size(expected));
  for (size_t i = 0; i < list.words.size(); ++i) {
    EXPECT_EQ(list.words[i].written, expected[i].written);
    EXPECT_EQ(list.words[i].word, expected[i].word);
    EXPECT_EQ(list.words[i].spoken, expected[i].spoken) << expected[i].written;
    EXPECT_EQ(list.words[i].phones, expected[i].phones) << expected[i].written;
  }
  EXPECT_EQ(list.problems,
            (std::vector<std::string>{
                "words, line 8: nothing before '=': = nothing before",
                "words, line 9: digits or marks in the word need '= how it is said': R2D2",
                "words, line 11: nothing after '=': Blank =",
                "words, line 12: 'XX' is not a phone of the model: Bad = [K UW XX]",
                "words, line 13: phones without their closing ']': Open = [K UW",
                "words, line 14: 'what?' cannot be said as a word: Odd = what?",
                "words, line 15: a word with no letter in it: 1234 = one two three four",
            }));
}

// Lines that would carry what no event line can hold, or what the
// recognizer's dictionary reads as its own marks, are named and left out;
// a byte-order mark is no part of the first word.
TEST(WordList, LinesThatTheRecognizerCannotHoldAreNamed) {
  using namespace std::string_literals;
  const std::string text =
      "\xEF\xBB\xBFVelmora\n"
      "Hell\xE9 = hello\n"
      "<s> = hello\n"
      "</s>\n"
      "<sil>\n"
      "foo(2) = foo\n"
      "C# = see sharp\n"
      "Nu\0ll\n"
      "Jos\xC3\xA9 = hosay  # a name\n"
      "Kept\n"s;  // a std::string literal: it holds the NUL
  WordList list = readWordList(text);
  std::vector<std::string> written;
  for (const ListedWord& w : list.words) written.push_back(w.written);
  EXPECT_EQ(written, (std::vector<std::string>{"Velmora", "Jos\xC3\xA9", "Kept"}));
  auto reserved = [](int line, const std::string& word, const std::string& raw) {
    return "words, line " + std::to_string(line) + ": '" + word +
           "': '<', '>', '(', ')' and '#' cannot be in a word: " + raw;
  };
  EXPECT_EQ(list.problems,
            (std::vector<std::string>{
                "words, line 2: not UTF-8 (saved in another encoding?): Hell\\xE9 = hello",
                reserved(3, "<s>", "<s> = hello"),
                reserved(4, "</s>", "</s>"),
                reserved(5, "<sil>", "<sil>"),
                reserved(6, "foo(2)", "foo(2) = foo"),
                reserved(7, "C#", "C# = see sharp"),
                "words, line 8: a NUL byte: Nu\\x00ll",
            }));
}

}  // namespace
}  // namespace velmora
