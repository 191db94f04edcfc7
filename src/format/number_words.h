#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// A number read from spoken words at the start of a run of words.
struct SpokenNumber {
  int64_t value = 0;
  size_t words = 0;         // how many words it took
  bool ordinal = false;     // "twenty third"
  bool minus = false;       // "minus five", "negative five"
  int64_t scale = 0;        // the last scale word ("million") when the number is one
                            // group times it ("five million"): written "5 million"
  int64_t roundGroup = 0;   // that group (5)
  bool single = false;      // one word below ten ("five", "third"): a word in prose
  bool hasHundred = false;  // "nineteen hundred"
  bool malformed = false;   // words that form no one number: a scale word follows
                            // that cannot join it ("two thousand five million",
                            // "a thousand thousand"); `words` is one more then
};

// The value of a digit word: "zero" to "nine"; "oh" (or "o") too when `oh`.
std::optional<int> digitWord(std::string_view word, bool oh);

// The number that `words` begin with: cardinals ("one hundred and five",
// "a hundred", "two thousand twenty six"), with an ordinal last word
// ("twenty third", "hundredth"), after "minus" or "negative". Whole words
// only: "tennis" and "seconds" are no numbers. Nothing when the first word
// starts none. Number words that form no one number come back `malformed`.
std::optional<SpokenNumber> readNumber(std::span<const std::string> words);

// The value of two-digit groups as years are said: "nineteen ninety nine"
// (1999), "twenty twelve", "nineteen oh five", "twenty twenty six"; how
// many words it took. The first group is ten to twenty.
std::optional<std::pair<int, size_t>> readYear(std::span<const std::string> words);

// "23rd", "101st", "12th".
std::string ordinalDigits(int64_t value);

// Decimal digits, with commas between thousands from 10,000 up ("2026",
// "25,000").
std::string groupedDigits(int64_t value);

}  // namespace velmora
