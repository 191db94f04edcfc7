#pragma once

#include <map>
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
//
// With `mixed`, a unigram distribution ("</s>" may have a share), every
// probability is (1 - mixedShare) of the texts' and mixedShare of it: the
// n-grams written are exactly the mixture, and each context's backoff
// weight is made again so that it still sums to one. One such model costs
// the speech library less than the two mixed at run time.
//
// The sentences are taken, and let go of as they are counted.
std::string kneserNeyArpa(std::vector<std::vector<std::string>> sentences,
                          const std::unordered_set<std::string>& vocabulary = {},
                          const std::map<std::string, double>& mixed = {}, double mixedShare = 0);

}  // namespace velmora
