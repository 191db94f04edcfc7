/*
 * Finds spoken units, currencies and months in fixed tables by exact comparison in lower case. A
 * unit is looked up by the words it begins with, and the first row that fits wins, so the order of
 * the rows is part of the rule. The symbols and month names handed back are views of string
 * literals and stay valid after the spoken words are gone.
 */
#include "format/units.h"

#include <array>
#include <vector>

namespace velmora {
namespace {

// One spoken form and what it is written as. The length of `words` is also the count that unitAt
// reports as taken, so a row must hold exactly the words that the symbol replaces.
struct Entry {
  std::vector<std::string_view> words;  // spoken, every form
  Unit unit;
};

using Style = Unit::Style;

// Longer spoken forms first, so that "degrees celsius" wins over "degrees".
const std::vector<Entry>& table() {
  // Built on the first call and not changed afterwards; C++ makes that first call thread-safe. A
  // new row must stand before any row that is the beginning of it: with "pounds" ahead of "pounds
  // sterling", the word "sterling" would be left over in the text. "square meters" and "meters"
  // may stand in either order, since they start with different words. A currency without a third
  // value has an empty minor unit.
  static const std::vector<Entry> entries = {
      {{"degrees", "celsius"}, {"°C", Style::symbolAfter}},
      {{"degree", "celsius"}, {"°C", Style::symbolAfter}},
      {{"degrees", "centigrade"}, {"°C", Style::symbolAfter}},
      {{"degrees", "fahrenheit"}, {"°F", Style::symbolAfter}},
      {{"degree", "fahrenheit"}, {"°F", Style::symbolAfter}},
      {{"miles", "per", "hour"}, {"mph", Style::symbolAfter}},
      {{"miles", "an", "hour"}, {"mph", Style::symbolAfter}},
      {{"kilometers", "per", "hour"}, {"km/h", Style::symbolAfter}},
      {{"kilometres", "per", "hour"}, {"km/h", Style::symbolAfter}},
      {{"kilometers", "an", "hour"}, {"km/h", Style::symbolAfter}},
      {{"square", "meters"}, {"m²", Style::symbolAfter}},
      {{"square", "metres"}, {"m²", Style::symbolAfter}},
      {{"square", "kilometers"}, {"km²", Style::symbolAfter}},
      {{"square", "feet"}, {"sq ft", Style::symbolAfter}},
      {{"cubic", "meters"}, {"m³", Style::symbolAfter}},
      {{"per", "cent"}, {"%", Style::attached}},
      {{"percent"}, {"%", Style::attached}},
      {{"degrees"}, {"°", Style::attached}},
      {{"degree"}, {"°", Style::attached}},
      {{"dollars"}, {"$", Style::currencyBefore, "cents"}},
      {{"dollar"}, {"$", Style::currencyBefore, "cents"}},
      {{"bucks"}, {"$", Style::currencyBefore, "cents"}},
      {{"euros"}, {"€", Style::currencyBefore, "cents"}},
      {{"euro"}, {"€", Style::currencyBefore, "cents"}},
      {{"pounds", "sterling"}, {"£", Style::currencyBefore, "pence"}},
      {{"pounds"}, {"£", Style::currencyBefore, "pence"}},
      {{"pound"}, {"£", Style::currencyBefore, "pence"}},
      {{"yen"}, {"¥", Style::currencyBefore}},
      {{"yuan"}, {"CN¥", Style::currencyBefore}},
      {{"rupees"}, {"₹", Style::currencyBefore}},
      {{"rupee"}, {"₹", Style::currencyBefore}},
      {{"cents"}, {"¢", Style::attached}},
      {{"cent"}, {"¢", Style::attached}},
      {{"pence"}, {"p", Style::attached}},
      {{"kilograms"}, {"kg", Style::symbolAfter}},
      {{"kilogram"}, {"kg", Style::symbolAfter}},
      {{"kilos"}, {"kg", Style::symbolAfter}},
      {{"grams"}, {"g", Style::symbolAfter}},
      {{"gram"}, {"g", Style::symbolAfter}},
      {{"milligrams"}, {"mg", Style::symbolAfter}},
      {{"milligram"}, {"mg", Style::symbolAfter}},
      {{"ounces"}, {"oz", Style::symbolAfter}},
      {{"ounce"}, {"oz", Style::symbolAfter}},
      {{"kilometers"}, {"km", Style::symbolAfter}},
      {{"kilometres"}, {"km", Style::symbolAfter}},
      {{"kilometer"}, {"km", Style::symbolAfter}},
      {{"kilometre"}, {"km", Style::symbolAfter}},
      {{"meters"}, {"m", Style::symbolAfter}},
      {{"metres"}, {"m", Style::symbolAfter}},
      {{"meter"}, {"m", Style::symbolAfter}},
      {{"metre"}, {"m", Style::symbolAfter}},
      {{"centimeters"}, {"cm", Style::symbolAfter}},
      {{"centimetres"}, {"cm", Style::symbolAfter}},
      {{"centimeter"}, {"cm", Style::symbolAfter}},
      {{"millimeters"}, {"mm", Style::symbolAfter}},
      {{"millimetres"}, {"mm", Style::symbolAfter}},
      {{"millimeter"}, {"mm", Style::symbolAfter}},
      {{"liters"}, {"L", Style::symbolAfter}},
      {{"litres"}, {"L", Style::symbolAfter}},
      {{"liter"}, {"L", Style::symbolAfter}},
      {{"litre"}, {"L", Style::symbolAfter}},
      {{"milliliters"}, {"mL", Style::symbolAfter}},
      {{"millilitres"}, {"mL", Style::symbolAfter}},
      {{"gallons"}, {"gal", Style::symbolAfter}},
      {{"gallon"}, {"gal", Style::symbolAfter}},
      {{"kilobytes"}, {"KB", Style::symbolAfter}},
      {{"megabytes"}, {"MB", Style::symbolAfter}},
      {{"gigabytes"}, {"GB", Style::symbolAfter}},
      {{"terabytes"}, {"TB", Style::symbolAfter}},
      {{"hertz"}, {"Hz", Style::symbolAfter}},
      {{"kilohertz"}, {"kHz", Style::symbolAfter}},
      {{"megahertz"}, {"MHz", Style::symbolAfter}},
      {{"gigahertz"}, {"GHz", Style::symbolAfter}},
      {{"watts"}, {"W", Style::symbolAfter}},
      {{"kilowatts"}, {"kW", Style::symbolAfter}},
      {{"volts"}, {"V", Style::symbolAfter}},
      // Said in prose with the number in digits: the word stays.
      {{"miles"}, {{}, Style::word}},
      {{"mile"}, {{}, Style::word}},
      {{"feet"}, {{}, Style::word}},
      {{"foot"}, {{}, Style::word}},
      {{"inches"}, {{}, Style::word}},
      {{"inch"}, {{}, Style::word}},
      {{"yards"}, {{}, Style::word}},
      {{"tons"}, {{}, Style::word}},
      {{"seconds"}, {{}, Style::word}},
      {{"minutes"}, {{}, Style::word}},
      {{"minute"}, {{}, Style::word}},
      {{"hours"}, {{}, Style::word}},
      {{"hour"}, {{}, Style::word}},
      {{"days"}, {{}, Style::word}},
      {{"weeks"}, {{}, Style::word}},
      {{"months"}, {{}, Style::word}},
      {{"years"}, {{}, Style::word}},
      {{"times"}, {{}, Style::word}},
      {{"points"}, {{}, Style::word}},
  };
  return entries;
}

// Must stay in calendar order, since the position gives the month's number. Each name needs one
// ASCII capital in front and lower case after it, which the comparison in monthNamed counts on.
constexpr std::array<std::string_view, 12> kMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};

// Whether `words` begin with all of `spoken`; what follows does not matter. "miles per hour now"
// fits the row "miles per hour", while "miles per" is too short for it and later fits "miles",
// taking one word.
bool matches(std::span<const std::string> words, const std::vector<std::string_view>& spoken) {
  if (words.size() < spoken.size()) return false;
  // The size check above keeps this index inside `words`.
  for (size_t i = 0; i < spoken.size(); ++i) {
    if (words[i] != spoken[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::pair<Unit, size_t>> unitAt(std::span<const std::string> words) {
  // The next test reads the first word without asking whether there is one.
  if (words.empty()) return std::nullopt;
  // "five pounds of flour" weighs; "five pounds" is money.
  if ((words[0] == "pounds" || words[0] == "pound") && words.size() > 1 && words[1] == "of") {
    // Has to come before the table, where the row for "pounds" would make it money. Only one word
    // is taken, so "of" stays in the sentence: "5 lb of flour".
    return std::pair(Unit{"lb", Style::symbolAfter}, size_t{1});
  }
  // "degrees celsius" stops at its own row and takes two words; "degrees north" fails there and
  // reaches the row "degrees", which takes one.
  for (const auto& entry : table()) {
    if (matches(words, entry.words)) return std::pair(entry.unit, entry.words.size());
  }
  return std::nullopt;
}

std::optional<std::pair<int, std::string_view>> monthNamed(std::string_view word) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    std::string_view name = kMonths[i];
    // Equal lengths keep the index below inside both strings, and make "mar" or "marches" no
    // month.
    if (word.size() != name.size()) continue;
    bool same = true;
    for (size_t c = 0; c < word.size() && same; ++c) {
      // Only the first letter of the name is lowered: for "March", 'M' - 'A' + 'a' is 'm'. So
      // "march" is found, but "March" is not.
      same = word[c] == (c == 0 ? name[c] - 'A' + 'a' : name[c]);
    }
    // The index counts from 0 and months from 1: "july" is found at 6 and gives 7.
    if (same) return std::pair(static_cast<int>(i) + 1, name);
  }
  return std::nullopt;
}

}  // namespace velmora
