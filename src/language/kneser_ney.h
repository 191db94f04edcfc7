#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

// A trigram language model estimated from sentences with interpolated
// modified Kneser-Ney smoothing (Chen and Goodman, 1998: three discounts an
// order, continuation counts below the highest order), written in the ARPA
// text format that the speech library reads. Sentences are framed with
// <s> and </s>; a word not in `vocabulary` (when it is not empty) splits
// its sentence, since no n-gram may span it.
//
// Debian packages no in-process estimator (the toolkits that exist are
// programs, or are not packaged), and this one is short.
std::string kneserNeyArpa(const std::vector<std::vector<std::string>>& sentences,
                          const std::unordered_set<std::string>& vocabulary = {});

}  // namespace velmora
