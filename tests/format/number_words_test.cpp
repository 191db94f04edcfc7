/*
 * Checks the readers of spoken numbers. readNumber() is held against the spellings ICU produces
 * and against a table of ordinals, whose values then go through ordinalDigits(); readYear() gets
 * words that do or do not make a year. In both tables a value of 0 marks words that must give no
 * reading.
 */
#include "format/number_words.h"

#include <gtest/gtest.h>
#include <unicode/rbnf.h>

#include <sstream>

namespace velmora {
namespace {

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ICU's spell-out rules say every number from zero to a million; the reader
// takes each back whole, also with the "and" after "hundred" that British
// English puts there.
TEST(NumberWords, ReadsEveryNumberUpToAMillionAsSpelledOut) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat spell(icu::URBNF_SPELLOUT, icu::Locale("en"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  int wrong = 0;
  // Stops after ten wrong readings, so that a broken reader does not print a failure for every
  // number.
  for (int32_t n = 0; n <= 1000000 && wrong < 10; ++n) {
    icu::UnicodeString unicode;
    spell.format(n, unicode);
    std::string text;
    unicode.toUTF8String(text);
    // Hyphens and commas become spaces, so that "twenty-one" reaches the reader as two words.
    for (char& c : text) {
      if (c == '-' || c == ',') c = ' ';
    }
    std::string british = text;
    // "one hundred five" becomes "one hundred and five", while "one hundred thousand" stays. The
    // search includes the space after "hundred", so a number that ends there gets no "and".
    for (size_t at = 0; (at = british.find("hundred ", at)) != std::string::npos; at += 8) {
      if (british.compare(at + 8, 8, "thousand") != 0) british.insert(at + 8, "and ");
    }
    for (const std::string& said : {text, british}) {
      auto spoken = words(said);
      auto number = readNumber(spoken);
      // The reader must also have used up all the words: taking only "twenty" from "twenty one"
      // counts as wrong.
      bool right =
          number && number->value == n && number->words == spoken.size() && !number->ordinal;
      if (!right) ++wrong;
      EXPECT_TRUE(right) << said << " read as " << (number ? number->value : -1);
    }
  }
}

TEST(NumberWords, Ordinals) {
  struct Case {
    const char* said;
    int64_t value;
    std::string digits;
  } cases[] = {{"first", 1, "1st"},
               {"second", 2, "2nd"},
               {"twenty third", 23, "23rd"},
               {"eleventh", 11, "11th"},
               {"twelfth", 12, "12th"},
               {"one hundred and first", 101, "101st"},
               {"hundredth", 100, "100th"},
               {"two thousandth", 2000, "2000th"},
               {"hundred", 0, ""},
               {"thirty second", 32, "32nd"},
               {"one hundred twelfth", 112, "112th"}};
  for (const auto& c : cases) {
    auto spoken = words(c.said);
    auto number = readNumber(spoken);
    if (c.value == 0) {
      EXPECT_FALSE(number) << c.said;  // "hundred" alone starts no number
      continue;
    }
    ASSERT_TRUE(number) << c.said;
    EXPECT_TRUE(number->ordinal) << c.said;
    EXPECT_EQ(number->value, c.value) << c.said;
    EXPECT_EQ(ordinalDigits(number->value), c.digits) << c.said;
  }
}

TEST(NumberWords, Years) {
  struct Case {
    const char* said;
    int year;
  } cases[] = {{"nineteen ninety nine", 1999},
               {"twenty twelve", 2012},
               {"nineteen oh five", 1905},
               {"twenty twenty six", 2026},
               {"eighteen hundred", 1800},
               {"twenty five", 0},
               {"twenty", 0},
               {"nine ninety", 0}};
  for (const auto& c : cases) {
    auto said = readYear(words(c.said));
    // No reading compares as 0, which is how "twenty five" and "nine ninety" are expected to be
    // turned down.
    EXPECT_EQ(said ? said->first : 0, c.year) << c.said;
  }
}

}  // namespace
}  // namespace velmora
