#include "format/number_words.h"

#include <array>

namespace velmora {
namespace {

struct Named {
  std::string_view word;
  int value;
};

constexpr std::array<Named, 10> kDigits{{{"zero", 0},
                                         {"one", 1},
                                         {"two", 2},
                                         {"three", 3},
                                         {"four", 4},
                                         {"five", 5},
                                         {"six", 6},
                                         {"seven", 7},
                                         {"eight", 8},
                                         {"nine", 9}}};
constexpr std::array<Named, 10> kTeens{{{"ten", 10},
                                        {"eleven", 11},
                                        {"twelve", 12},
                                        {"thirteen", 13},
                                        {"fourteen", 14},
                                        {"fifteen", 15},
                                        {"sixteen", 16},
                                        {"seventeen", 17},
                                        {"eighteen", 18},
                                        {"nineteen", 19}}};
constexpr std::array<Named, 8> kTens{{{"twenty", 20},
                                      {"thirty", 30},
                                      {"forty", 40},
                                      {"fifty", 50},
                                      {"sixty", 60},
                                      {"seventy", 70},
                                      {"eighty", 80},
                                      {"ninety", 90}}};
constexpr std::array<Named, 9> kDigitOrdinals{{{"first", 1},
                                               {"second", 2},
                                               {"third", 3},
                                               {"fourth", 4},
                                               {"fifth", 5},
                                               {"sixth", 6},
                                               {"seventh", 7},
                                               {"eighth", 8},
                                               {"ninth", 9}}};
constexpr std::array<Named, 10> kTeenOrdinals{{{"tenth", 10},
                                               {"eleventh", 11},
                                               {"twelfth", 12},
                                               {"thirteenth", 13},
                                               {"fourteenth", 14},
                                               {"fifteenth", 15},
                                               {"sixteenth", 16},
                                               {"seventeenth", 17},
                                               {"eighteenth", 18},
                                               {"nineteenth", 19}}};
constexpr std::array<Named, 8> kTensOrdinals{{{"twentieth", 20},
                                              {"thirtieth", 30},
                                              {"fortieth", 40},
                                              {"fiftieth", 50},
                                              {"sixtieth", 60},
                                              {"seventieth", 70},
                                              {"eightieth", 80},
                                              {"ninetieth", 90}}};

struct Scale {
  std::string_view word;
  std::string_view ordinal;
  int64_t value;
};
// The largest group is 9999 ("ninety nine hundred and ninety nine"), so even with trillions the
// total stays near 10^16, well inside int64_t.
constexpr std::array<Scale, 4> kScales{{{"thousand", "thousandth", 1000},
                                        {"million", "millionth", 1000000},
                                        {"billion", "billionth", 1000000000},
                                        {"trillion", "trillionth", 1000000000000}}};

template <size_t N>
std::optional<int> lookUp(const std::array<Named, N>& table, std::string_view word) {
  for (const auto& named : table) {
    if (named.word == word) return named.value;
  }
  return std::nullopt;
}

// Reading position over the words, with what the last word was.
class Reader {
 public:
  // Holds only a view of the words, so a copy is cheap and serves as a trial: read with the copy,
  // then assign it back to accept, or drop it to leave the original where it was.
  explicit Reader(std::span<const std::string> words) : words_(words) {}
  bool more(size_t ahead = 0) const { return at_ + ahead < words_.size(); }
  // Past the end this gives an empty view, which matches no table entry, so callers can compare
  // without checking the length first.
  std::string_view peek(size_t ahead = 0) const {
    return more(ahead) ? std::string_view(words_[at_ + ahead]) : std::string_view();
  }
  void skip(size_t n = 1) { at_ += n; }
  size_t at() const { return at_; }

 private:
  std::span<const std::string> words_;
  size_t at_ = 0;
};

// Below one hundred: "seven", "fifteen", "forty", "forty two", "twenty
// third". Whether the last word was an ordinal.
std::optional<int> readBelowHundred(Reader& in, bool& ordinal) {
  // On failure the reader has not moved. `ordinal` is only ever set to true here, so the caller
  // must pass it in as false.
  std::string_view word = in.peek();
  if (auto v = lookUp(kDigits, word)) return in.skip(), *v;
  if (auto v = lookUp(kTeens, word)) return in.skip(), *v;
  if (auto v = lookUp(kDigitOrdinals, word)) return in.skip(), ordinal = true, *v;
  if (auto v = lookUp(kTeenOrdinals, word)) return in.skip(), ordinal = true, *v;
  if (auto v = lookUp(kTensOrdinals, word)) return in.skip(), ordinal = true, *v;
  auto tens = lookUp(kTens, word);
  if (!tens) return std::nullopt;
  in.skip();
  std::string_view next = in.peek();
  // Zero is no unit after a ten: "twenty zero" reads as 20 and leaves "zero". Teens do not join
  // either, so "twenty fifteen" also stops at 20.
  if (auto unit = lookUp(kDigits, next); unit && *unit > 0) return in.skip(), *tens + *unit;
  if (auto unit = lookUp(kDigitOrdinals, next)) return in.skip(), ordinal = true, *tens + *unit;
  return *tens;
}

// The value of the next word when it is "hundred" or a scale word, which
// multiplies what came before; else 0.
int64_t scaleNext(const Reader& in) {
  const std::string_view word = in.peek();
  if (word == "hundred" || word == "hundredth") return 100;
  for (const auto& scale : kScales) {
    if (scale.word == word || scale.ordinal == word) return scale.value;
  }
  return 0;
}

// `hundred` records that the word was said, since 1900 can come from "nineteen hundred" or from
// "one thousand nine hundred".
struct Group {
  int64_t value = 0;
  bool ordinal = false;
  bool hundred = false;
};

// Below a thousand: "a hundred", "nineteen hundred", "one hundred and
// five", "three hundred twenty", "ninety nine", "two hundredth".
std::optional<Group> readGroup(Reader& in) {
  Group group;
  if (in.peek() == "a" && (in.peek(1) == "hundred" || in.peek(1) == "hundredth")) {
    in.skip();
    group.value = 1;
  } else if (in.peek() == "hundredth") {
    group.value = 1;  // "our hundredth customer"
  } else {
    auto below = readBelowHundred(in, group.ordinal);
    if (!below) return std::nullopt;
    group.value = *below;
    if (group.ordinal) return group;
  }
  if (in.peek() != "hundred" && in.peek() != "hundredth") return group;
  group.ordinal = in.peek() == "hundredth";
  group.value *= 100;
  group.hundred = true;
  in.skip();
  if (group.ordinal) return group;
  // "one hundred and five": the "and" only before what it joins, not
  // before hundreds of their own ("one hundred and two hundred").
  Reader rest = in;
  const bool joined = rest.peek() == "and";
  if (joined) rest.skip();
  bool ordinal = false;
  if (auto below = readBelowHundred(rest, ordinal); below && !(joined && scaleNext(rest) == 100)) {
    group.value += *below;
    group.ordinal = ordinal;
    in = rest;
  }
  return group;
}

// The pointer leads into the constant table, so it stays valid. `ordinal` is left as it was unless
// an ordinal form matches.
const Scale* scaleOf(std::string_view word, bool& ordinal) {
  for (const auto& scale : kScales) {
    if (scale.word == word) return &scale;
    if (scale.ordinal == word) return ordinal = true, &scale;
  }
  return nullptr;
}

}  // namespace

std::optional<int> digitWord(std::string_view word, bool oh) {
  if (oh && (word == "oh" || word == "o")) return 0;
  return lookUp(kDigits, word);
}

std::optional<SpokenNumber> readNumber(std::span<const std::string> words) {
  Reader in(words);
  SpokenNumber number;
  if (in.peek() == "minus" || in.peek() == "negative") {
    number.minus = true;
    in.skip();
  }
  const size_t start = in.at();
  // "a thousand", "a million": one of the scale.
  bool ordinal = false;
  int64_t lastScale = 0;
  int groups = 0;
  for (;;) {
    Reader here = in;
    std::optional<Group> group;
    if (here.peek() == "a" && scaleOf(here.peek(1), ordinal) && groups == 0) {
      ordinal = false;
      here.skip();
      group = Group{1, false, false};
    } else {
      group = readGroup(here);
    }
    if (!group) break;
    bool scaleOrdinal = false;
    const Scale* scale = group->ordinal ? nullptr : scaleOf(here.peek(), scaleOrdinal);
    if (scale && (lastScale == 0 || scale->value < lastScale)) {
      here.skip();
      number.value += group->value * scale->value;
      number.roundGroup = group->value;
      number.scale = scale->value;
      lastScale = scale->value;
      number.hasHundred = number.hasHundred || group->hundred;
      ++groups;
      in = here;
      if (scaleOrdinal) {
        number.ordinal = true;
        break;
      }
      // "two thousand and five", not "one thousand and two thousand".
      if (in.peek() == "and" && in.more(1)) {
        Reader after = in;
        after.skip();
        bool o = false;
        if (readBelowHundred(after, o) && scaleNext(after) < lastScale) in.skip();
      }
      continue;
    }
    if (lastScale != 0 && group->value >= lastScale) break;  // "a thousand thousand"
    number.value += group->value;
    number.ordinal = group->ordinal;
    number.hasHundred = number.hasHundred || group->hundred;
    if (group->value != 0 || groups == 0) number.scale = 0;
    ++groups;
    in = here;
    break;
  }
  if (groups == 0 || in.at() == start) return std::nullopt;
  // A scale that cannot join what came before: not one number, and not
  // the two that its parts would make either.
  bool unused = false;
  if (!number.ordinal &&
      (in.peek() == "hundred" || in.peek() == "hundredth" || scaleOf(in.peek(), unused))) {
    number.malformed = true;
    in.skip();
  }
  number.words = in.at();
  number.single = in.at() - start == 1 && number.value < 10;
  if (number.scale != 0 && number.value != number.roundGroup * number.scale) number.scale = 0;
  return number;
}

std::optional<std::pair<int, size_t>> readYear(std::span<const std::string> words) {
  if (words.size() < 2) return std::nullopt;
  std::optional<int> century = lookUp(kTeens, words[0]);
  if (!century && words[0] == "twenty") century = 20;
  if (!century || *century < 10) return std::nullopt;
  Reader in(words.subspan(1));
  // "nineteen hundred", but "twelve hundred thirty four" is one number.
  if (in.peek() == "hundred") {
    auto whole = readNumber(words);
    if (whole && whole->words > 2) return std::nullopt;
    return std::pair(*century * 100, size_t{2});
  }
  if (in.peek() == "oh" || in.peek() == "o") {
    auto unit = lookUp(kDigits, in.peek(1));
    if (!unit || *unit == 0) return std::nullopt;
    return std::pair(*century * 100 + *unit, size_t{3});
  }
  bool ordinal = false;
  Reader rest = in;
  auto below = readBelowHundred(rest, ordinal);
  if (!below || ordinal || *below < 10) return std::nullopt;
  return std::pair(*century * 100 + *below, 1 + rest.at());
}

std::string ordinalDigits(int64_t value) {
  int64_t lastTwo = value % 100;
  const char* suffix = "th";
  // 11, 12 and 13 keep "th" in every hundred: 112 gives "112th", while 121 goes by its last digit
  // to "121st".
  if (lastTwo < 11 || lastTwo > 13) {
    switch (value % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return std::to_string(value) + suffix;
}

std::string groupedDigits(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    size_t left = digits.size() - i;
    // `left` counts the digits still to write, this one included. For 25000 the comma falls at
    // index 2, where three are left; 2026 has only four digits and gets none.
    if (digits.size() > 4 && i > 0 && left % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace velmora
