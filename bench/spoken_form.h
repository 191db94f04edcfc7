#pragma once

// Scoring in the spoken form, which the references use, whatever form an
// engine writes in.

#include <cctype>
#include <string>

#include "decoding.h"

namespace bench {

inline std::string numberWords(long n) {
  static const char* kOnes[] = {"zero",    "one",     "two",       "three",    "four",
                                "five",    "six",     "seven",     "eight",    "nine",
                                "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static const char* kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 20) return kOnes[n];
  if (n < 100) return std::string(kTens[n / 10]) + (n % 10 ? std::string(" ") + kOnes[n % 10] : "");
  if (n < 1000) {
    return std::string(kOnes[n / 100]) + " hundred" + (n % 100 ? " " + numberWords(n % 100) : "");
  }
  if (n < 1000000) {
    return numberWords(n / 1000) + " thousand" + (n % 1000 ? " " + numberWords(n % 1000) : "");
  }
  return std::to_string(n);
}

// A written text in the spoken form that the references use: numbers as
// words, hyphens as spaces, the common titles spelled out. Both engines'
// texts go through it, so neither gains from how it writes.
inline std::string spoken(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = i;
      long n = 0;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                   (text[end] == ',' && end + 1 < text.size() &&
                                    std::isdigit(static_cast<unsigned char>(text[end + 1]))))) {
        if (text[end] != ',') n = n * 10 + (text[end] - '0');
        ++end;
        if (n > 100000000) break;
      }
      out += " " + numberWords(n) + " ";
      i = end;
      continue;
    }
    out += c == '-' ? ' ' : c == '%' ? ' ' : c;
    if (c == '%') out += "percent ";
    ++i;
  }
  std::vector<std::string> w = bench::words(out);
  std::string joined;
  for (std::string& word : w) {
    if (word == "mr") word = "mister";
    if (word == "mrs") word = "missus";
    if (word == "dr") word = "doctor";
    joined += (joined.empty() ? "" : " ") + word;
  }
  return joined;
}

}  // namespace bench
