#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// How a number and what follows it are written.
struct Unit {
  enum class Style {
    currencyBefore,  // "$25", "€5"
    symbolAfter,     // "8 kg", "5 °C" (a space between)
    attached,        // "10%", "50¢", "5°" (no space)
    word,            // "5 minutes": the word stays, the number is digits
  };
  std::string_view symbol;  // what is written; for `word`, nothing
  Style style;
  // A currency's minor unit ("cents" after dollars), which the written
  // amount takes as two decimals: "$3.50".
  std::string_view minor = {};
};

// The unit or currency that `words` begin with ("kilograms", "degrees
// celsius", "miles per hour", "dollars"), and how many words it took.
// "pounds" followed by "of" is a weight; otherwise the currency.
std::optional<std::pair<Unit, size_t>> unitAt(std::span<const std::string> words);

// The month a word names (1 to 12), and its written name.
std::optional<std::pair<int, std::string_view>> monthNamed(std::string_view word);

}  // namespace velmora
