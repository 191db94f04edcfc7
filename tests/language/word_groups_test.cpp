#include "language/word_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace velmora {
namespace {

// The unigrams' probabilities, from log10, and the count the header gives.
struct Unigrams {
  std::map<std::string, double> probability;
  size_t declared = 0;
};

Unigrams read(const std::string& arpa) {
  Unigrams out;
  std::istringstream in(arpa);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ngram 1=")) out.declared = std::stoul(line.substr(8));
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out.probability[line.substr(tab + 1)] = std::pow(10.0, std::stod(line.substr(0, tab)));
  }
  return out;
}

TEST(WordGroups, MixTheGroupsAsTheirWeightsSay) {
  // "b" is in both groups; each group's words and the sentence end share
  // its weight evenly: a 1/3 each of 0.25, b 1/3 of 0.25 and 1/3 of 0.75.
  Unigrams model = read(wordGroupsArpa({{{"a", "b"}, 0.01}, {{"b", "c"}, 0.03}, {{}, 0.5}}));
  EXPECT_EQ(model.declared, 5u);  // a, b, c, <s>, </s>
  const std::map<std::string, double> expected = {
      {"a", 0.25 / 3}, {"b", 1.0 / 3}, {"c", 0.75 / 3}, {"</s>", 1.0 / 3}};
  double sum = 0;
  for (const auto& [word, p] : expected) {
    EXPECT_NEAR(model.probability[word], p, 1e-5) << word;
    sum += model.probability[word];
  }
  EXPECT_NEAR(sum, 1.0, 1e-5);
  EXPECT_LT(model.probability["<s>"], 1e-90);
}

TEST(WordGroups, NothingMadeOfNoWordsOrNoWeight) {
  EXPECT_EQ(wordGroupsArpa({}), "");
  EXPECT_EQ(wordGroupsArpa({{{}, 0.5}, {{"a"}, 0}}), "");
}

}  // namespace
}  // namespace velmora
