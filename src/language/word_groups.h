#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmora {

// Words to make likely beside a general language model: each group is
// uniform over its words and the sentence end, and gets `weight` of the
// probability when mixed in.
struct WordGroup {
  std::vector<std::string> words;
  double weight = 0;
};

// The share the groups' mixture gets: their summed weight.
double weightOf(const std::vector<WordGroup>& groups);

// The groups' weighted mixture as one distribution: word (and "</s>") to
// probability.
std::map<std::string, double> mixWordGroups(const std::vector<WordGroup>& groups);

// One unigram model (ARPA) equal to the groups' weighted mixture, to be
// mixed in with the groups' summed weight. Unigram models mix exactly into
// one, and the speech library's cost of a mixture grows with each model in
// it: every word of the general model is looked up in every one. Empty
// groups, and groups of no weight, count for nothing; nothing is made of
// none.
std::string wordGroupsArpa(const std::vector<WordGroup>& groups);

}  // namespace velmora
