#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace velmora::sphinx {

// How many words of the general language model the search is built over:
// its likeliest, by their own probability. The search's memory and its CPU
// per second of noisy audio grow with its words, and the packaged model's
// last 22,500 of 72,500 are mostly surnames and rare inflections. A word
// past the line that a user lists or writes in their texts comes back
// with the user's own words.
inline constexpr size_t kSearchWords = 50000;

// The kSearchWords words of the language model file `languageModel` with
// the highest unigram probability; none when it cannot be read. Ties go to
// the word first in byte order, so that every caller draws the same line.
std::unordered_set<std::string> searchWords(const std::string& languageModel);

}  // namespace velmora::sphinx
