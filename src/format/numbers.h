#pragma once

#include <vector>

#include "format/token.h"

namespace velmora {

// Writes the numbers of an utterance as people write them in prose:
//   cardinals from 10 up in digits ("25", "2026", "25,000"), zero to nine
//   as words unless next to a unit, a currency, "percent", "point", a time
//   or a month; "a hundred" 100; "minus five" -5;
//   decimals digit for digit ("3.14", "0.5", "18.00"), never through
//   binary floating point; round millions keep their word ("5.2 million");
//   ordinals "23rd", "first" to "ninth" left as words;
//   money "$25", "$3.50", "$2.5 billion", "€5", "£20", "50¢";
//   units "10%", "8 kg", "5 °C", "60 mph", "5 minutes";
//   times "7:30 p.m.", "11:06 a.m.", "quarter to one" 12:45;
//   dates "March 5", "July 25, 2012" ("the fifth of March" too), years
//   "1999", "2026";
//   digit strings "555-1234" ("oh" is zero, "double five" 55), and a
//   spelled letter before a number ("x86").
// Only whole words are read: "tennis", "seconds", "often" stay.
void writeNumbers(std::vector<Token>& tokens);

}  // namespace velmora
