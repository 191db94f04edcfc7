#include "format/numbers.h"

#include <span>
#include <string>

#include "format/number_words.h"
#include "format/units.h"

namespace velmora {
namespace {

using Words = std::span<const std::string>;

// What a rule makes of the first `words` words of a run.
struct Rewrite {
  size_t words;
  std::string text;
};

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A whole number `from` to `to` said in one or two words, not an ordinal.
std::optional<std::pair<int, size_t>> smallNumber(Words w, int from, int to) {
  auto number = readNumber(w);
  if (!number || number->malformed || number->ordinal || number->minus || number->value < from ||
      number->value > to || number->words > 2) {
    return std::nullopt;
  }
  return std::pair(static_cast<int>(number->value), number->words);
}

// "a m", "am", "a.m.": the written meridiem and how many words it took.
std::optional<std::pair<std::string, size_t>> meridiem(Words w) {
  if (w.empty()) return std::nullopt;
  if (w[0] == "am" || w[0] == "a.m.") return std::pair(std::string("a.m."), size_t{1});
  if (w[0] == "pm" || w[0] == "p.m.") return std::pair(std::string("p.m."), size_t{1});
  if (w.size() >= 2 && w[1] == "m" && (w[0] == "a" || w[0] == "p")) {
    return std::pair(std::string(w[0] == "a" ? "a.m." : "p.m."), size_t{2});
  }
  return std::nullopt;
}

// Minutes after an hour: "oh six" (06), "thirty", "forty five".
std::optional<std::pair<int, size_t>> minutes(Words w) {
  if (w.size() >= 2 && (w[0] == "oh" || w[0] == "o")) {
    auto digit = digitWord(w[1], false);
    if (digit && *digit > 0) return std::pair(*digit, size_t{2});
    return std::nullopt;
  }
  return smallNumber(w, 10, 59);
}

// "quarter to one" (12:45), "a quarter past two", "half past three",
// "five past nine" (9:05). Minutes said as a number before "to" or "after"
// make a time only after "at" or before "a m"/"p m" ("ten to eleven p m",
// 10:50 p.m.): "open from nine to five" is no time.
std::optional<Rewrite> clockPhrase(Words w, bool afterAt) {
  size_t at = w.size() > 0 && w[0] == "a" ? 1 : 0;
  int offset = 0;
  bool counted = false;  // minutes said as a number
  if (at < w.size() && (w[at] == "quarter" || w[at] == "half")) {
    offset = w[at] == "quarter" ? 15 : 30;
    ++at;
  } else if (auto minutes = smallNumber(w, 1, 29); minutes && at == 0) {
    offset = minutes->first;
    at = minutes->second;
    counted = true;
  }
  if (offset == 0 || w.size() < at + 2) return std::nullopt;
  const bool before = w[at] == "to";
  if ((!before && w[at] != "past" && w[at] != "after") || (offset == 30 && before)) {
    return std::nullopt;
  }
  auto hour = smallNumber(w.subspan(at + 1), 1, 12);
  if (!hour) return std::nullopt;
  int h = hour->first, m = offset;
  if (before) {
    h = h == 1 ? 12 : h - 1;
    m = 60 - offset;
  }
  size_t used = at + 1 + hour->second;
  std::string text = std::to_string(h) + ":" + twoDigits(m);
  if (auto mark = meridiem(w.subspan(used))) {
    text += " " + mark->first;
    used += mark->second;
  } else if (counted && w[at] != "past" && !afterAt) {
    return std::nullopt;
  }
  return Rewrite{used, text};
}

// "seven thirty p m" (7:30 p.m.), "eleven o six a m", "seven p m", "seven
// o'clock", "seven thirty".
std::optional<Rewrite> clockTime(Words w, bool afterAt) {
  auto hour = smallNumber(w, 1, 12);
  if (!hour || hour->second != 1) return std::nullopt;
  size_t used = 1;
  std::optional<std::pair<int, size_t>> mins = minutes(w.subspan(used));
  if (mins) used += mins->second;
  std::string text = std::to_string(hour->first);
  if (mins) text += ":" + twoDigits(mins->first);
  if (auto mark = meridiem(w.subspan(used))) {
    return Rewrite{used + mark->second, text + " " + mark->first};
  }
  if (!mins && used < w.size() && w[used] == "o'clock") {
    return Rewrite{used + 1, text + " o'clock"};
  }
  // An hour and its minutes are a time after "at"; elsewhere too ("the
  // seven thirty train") when the minutes are said as one number and no
  // price, measure or further digit follows ("twelve fifty dollars", "room
  // three oh two", "nine oh two one oh").
  if (!mins) return std::nullopt;
  if (afterAt) return Rewrite{used, text};
  const bool digitAfter = used < w.size() && digitWord(w[used], true);
  if (w[1] != "oh" && w[1] != "o" && !digitAfter && !unitAt(w.subspan(used))) {
    return Rewrite{used, text};
  }
  return std::nullopt;
}

// A year after a date: "twenty twelve", "two thousand twelve".
std::optional<std::pair<int, size_t>> year(Words w) {
  if (auto said = readYear(w)) return said;
  auto number = readNumber(w);
  if (number && !number->malformed && !number->ordinal && !number->minus && number->value >= 1000 &&
      number->value <= 2999) {
    return std::pair(static_cast<int>(number->value), number->words);
  }
  return std::nullopt;
}

// "march fifth", "march the fifth", "july twenty fifth twenty twelve",
// "march twenty twelve"; and "the fifth of march" (written March 5).
std::optional<Rewrite> date(Words w) {
  std::optional<std::pair<int, std::string_view>> month;
  size_t at = 0;
  std::optional<SpokenNumber> day;
  if (w.size() >= 4 && w[0] == "the") {
    day = readNumber(w.subspan(1));
    if (day && day->ordinal && day->value >= 1 && day->value <= 31 && w.size() > 2 + day->words &&
        w[1 + day->words] == "of") {
      month = monthNamed(w[2 + day->words]);
      at = 3 + day->words;
    }
    if (!month) return std::nullopt;
  } else {
    month = monthNamed(w.empty() ? std::string_view() : std::string_view(w[0]));
    if (!month) return std::nullopt;
    at = 1;
    if (auto alone = year(w.subspan(at)); alone && readYear(w.subspan(at))) {
      return Rewrite{at + alone->second,
                     std::string(month->second) + " " + std::to_string(alone->first)};
    }
    if (at < w.size() && w[at] == "the") ++at;
    day = readNumber(w.subspan(at));
    if (!day || day->malformed || day->minus || day->value < 1 || day->value > 31) {
      return std::nullopt;
    }
    at += day->words;
    // "you may one day", "march two by two": months that are also verbs
    // take a day said as an ordinal, or a year after it.
    if ((w[0] == "may" || w[0] == "march") && !day->ordinal && !year(w.subspan(at))) {
      return std::nullopt;
    }
  }
  std::string text = std::string(month->second) + " " + std::to_string(day->value);
  if (auto said = year(w.subspan(at))) {
    text += ", " + std::to_string(said->first);
    at += said->second;
  }
  return Rewrite{at, text};
}

// Three digits or more said one by one: "five five five one two three
// four" (555-1234), with "oh" for zero and "double"/"triple" repeats. A
// digit before "hundred" is read as that many hundreds only where the
// whole makes a phone number with its area code ("one eight hundred five
// five five one two one two", 1-800-555-1212); elsewhere a digit string
// that runs into "hundred" has no one reading.
std::optional<Rewrite> digitString(Words w) {
  std::string digits;
  size_t used = 0, spoken = 0;
  bool hundreds = false;
  while (used < w.size()) {
    int repeat = w[used] == "double" ? 2 : w[used] == "triple" ? 3 : 1;
    size_t at = used + (repeat > 1 ? 1 : 0);
    if (at >= w.size()) break;
    auto digit = digitWord(w[at], true);
    if (!digit) break;
    if (w[at] != "oh" && w[at] != "o") ++spoken;
    digits.append(static_cast<size_t>(repeat), static_cast<char>('0' + *digit));
    used = at + 1;
    if (repeat == 1 && *digit > 0 && used < w.size() && w[used] == "hundred") {
      digits += "00";
      hundreds = true;
      ++used;
    }
  }
  const bool phone = digits.size() == 10 || (digits.size() == 11 && digits[0] == '1');
  if (hundreds && !phone) return std::nullopt;
  if (digits.size() < 3 || spoken < 1) return std::nullopt;
  std::string text = digits;
  if (digits.size() == 7) text = digits.substr(0, 3) + "-" + digits.substr(3);
  if (digits.size() == 10) {
    text = digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6);
  }
  if (digits.size() == 11 && digits[0] == '1') {
    text = "1-" + digits.substr(1, 3) + "-" + digits.substr(4, 3) + "-" + digits.substr(7);
  }
  return Rewrite{used, text};
}

// A number with what it counts or measures: see writeNumbers.
std::optional<Rewrite> quantity(Words w) {
  std::optional<SpokenNumber> number;
  size_t used = 0;
  if (w.size() >= 2 && w[0] == "point" && digitWord(w[1], true)) {
    number = SpokenNumber{};
    number->single = true;
  } else {
    number = readNumber(w);
    if (!number || number->malformed) return std::nullopt;
    used = number->words;
  }
  std::string fraction;
  if (!number->ordinal && used + 1 < w.size() && w[used] == "point" &&
      digitWord(w[used + 1], true)) {
    ++used;
    while (used < w.size()) {
      auto digit = digitWord(w[used], true);
      if (!digit) break;
      fraction.push_back(static_cast<char>('0' + *digit));
      ++used;
    }
    number->scale = 0;
  }
  std::string scaleWord;
  if (!fraction.empty() && used < w.size() &&
      (w[used] == "million" || w[used] == "billion" || w[used] == "trillion")) {
    scaleWord = w[used++];
  }
  std::string amount;
  if (number->scale >= 1000000) {
    amount = groupedDigits(number->roundGroup) + " " +
             (number->scale == 1000000      ? "million"
              : number->scale == 1000000000 ? "billion"
                                            : "trillion");
  } else {
    amount = groupedDigits(number->value);
    if (!fraction.empty()) amount += "." + fraction;
    if (!scaleWord.empty()) amount += " " + scaleWord;
  }
  const std::string sign = number->minus ? "-" : "";

  auto unit = number->ordinal ? std::nullopt : unitAt(w.subspan(used));
  if (unit) {
    const Unit& u = unit->first;
    used += unit->second;
    switch (u.style) {
      case Unit::Style::currencyBefore: {
        // "three dollars and fifty cents", "three dollars fifty".
        if (fraction.empty() && scaleWord.empty() && number->scale == 0 && !u.minor.empty()) {
          size_t at = used < w.size() && w[used] == "and" ? used + 1 : used;
          auto cents = smallNumber(w.subspan(at), 1, 99);
          if (cents) {
            size_t after = at + cents->second;
            // "fifty cents", "one cent".
            bool named =
                after < w.size() && (w[after] == u.minor || w[after] + "s" == std::string(u.minor));
            if (named || at == used) {
              amount += "." + twoDigits(cents->first);
              used = after + (named ? 1 : 0);
            }
          }
        }
        return Rewrite{used, sign + std::string(u.symbol) + amount};
      }
      case Unit::Style::symbolAfter:
        return Rewrite{used, sign + amount + " " + std::string(u.symbol)};
      case Unit::Style::attached: return Rewrite{used, sign + amount + std::string(u.symbol)};
      case Unit::Style::word: {
        std::string words;
        for (size_t i = used - unit->second; i < used; ++i) words += " " + w[i];
        return Rewrite{used, sign + amount + words};
      }
    }
  }
  if (number->ordinal) {
    if (number->single) return std::nullopt;  // "first", "third": words in prose
    return Rewrite{used, ordinalDigits(number->value)};
  }
  if (number->single && fraction.empty() && !number->minus) return std::nullopt;
  return Rewrite{used, sign + amount};
}

// How many words a number at the start of `w` takes, when one starts
// there that is more than a single small word.
std::optional<size_t> startsNumber(Words w) {
  if (auto said = readYear(w)) return said->second;
  if (auto digits = digitString(w)) return digits->words;
  auto number = readNumber(w);
  if (number && !number->single) return number->words;
  return std::nullopt;
}

// Letters spelled and written as one ("ABC").
bool spelledWord(const Token& token) {
  return token.kind == Token::Kind::written && !token.text.empty() &&
         token.text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
}

bool singleLetter(const Token& token) {
  return token.isWord() && token.text.size() == 1 && token.text[0] >= 'b' && token.text[0] <= 'z' &&
         token.text[0] != 'i';
}

}  // namespace

void writeNumbers(std::vector<Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].isWord()) continue;
    std::vector<std::string> run;
    for (size_t j = i; j < tokens.size() && tokens[j].isWord(); ++j) run.push_back(tokens[j].text);
    Words w(run);
    // Digits make a misheard number look certain: number words that form
    // no one number stay as said.
    if (auto number = readNumber(w); number && number->malformed) {
      i += number->words - 1;
      continue;
    }
    const bool afterAt = i > 0 && tokens[i - 1].isWord() && tokens[i - 1].text == "at";
    std::optional<Rewrite> rewrite = clockPhrase(w, afterAt);
    if (!rewrite) rewrite = date(w);
    if (!rewrite) rewrite = clockTime(w, afterAt);
    bool bare = false;  // a number alone, with nothing it counts
    if (!rewrite) {
      if (auto said = readYear(w)) rewrite = Rewrite{said->second, std::to_string(said->first)};
      if (!rewrite) rewrite = digitString(w);
      bare = rewrite.has_value();
    }
    bool plain = false;
    if (!rewrite) {
      rewrite = quantity(w);
      plain = rewrite && rewrite->text.find_first_not_of("0123456789") == std::string::npos;
      bare = rewrite && rewrite->text.find_first_not_of("0123456789,.-") == std::string::npos;
    }
    if (!rewrite) continue;
    // Two numbers said one after the other ("twelve hundred thirty four"
    // heard in pieces, "one eight hundred five ...") have no one reading:
    // left as said rather than written as two that nobody meant.
    if (bare) {
      size_t next = 0;
      if (auto after = startsNumber(w.subspan(rewrite->words))) next = *after;
      const bool digitBefore =
          i > 0 && tokens[i - 1].isWord() && digitWord(tokens[i - 1].text, false).has_value();
      if (next > 0 || digitBefore) {
        i += rewrite->words + next - 1;
        continue;
      }
    }
    tokens.erase(tokens.begin() + static_cast<long>(i) + 1,
                 tokens.begin() + static_cast<long>(i + rewrite->words));
    tokens[i] = Token{rewrite->text, Token::Kind::written};
    // "plus one five five five ...": a number with its country code.
    if (bare && i > 0 && tokens[i - 1].isWord() && tokens[i - 1].text == "plus" &&
        rewrite->text.size() >= 8) {
      std::string& text = tokens[i].text;
      text.insert(0, "+");
      if (text.size() == 15 && text.starts_with("+1-")) text[2] = ' ';
      tokens.erase(tokens.begin() + static_cast<long>(i) - 1);
      --i;
      continue;
    }
    // "x eighty six", "a b c one two three": spelled letters and the
    // number are one name.
    const bool digits = rewrite->text.find_first_not_of("0123456789") == std::string::npos;
    if (i > 0 &&
        ((plain && singleLetter(tokens[i - 1])) || (digits && spelledWord(tokens[i - 1])))) {
      tokens[i - 1] = Token{tokens[i - 1].text + rewrite->text, Token::Kind::written};
      tokens.erase(tokens.begin() + static_cast<long>(i));
      --i;
    }
  }
}

}  // namespace velmora
