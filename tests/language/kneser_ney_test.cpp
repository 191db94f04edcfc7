#include "language/kneser_ney.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace velmora {
namespace {

// The ARPA entries by their words: log10 probability and backoff weight.
std::map<std::string, std::pair<double, double>> entries(const std::string& arpa) {
  std::map<std::string, std::pair<double, double>> out;
  std::istringstream in(arpa);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '\\' || line.starts_with("ngram")) continue;
    std::istringstream fields(line);
    std::string probability, words, backoff;
    std::getline(fields, probability, '\t');
    std::getline(fields, words, '\t');
    std::getline(fields, backoff, '\t');
    out[words] = {std::stod(probability), backoff.empty() ? 0 : std::stod(backoff)};
  }
  return out;
}

// "a b" and "a c", worked out by hand with the formulas of Chen and
// Goodman: the discounts of each order from its counts of counts, the
// lower orders from continuation counts.
TEST(KneserNey, TinyCorpusByHand) {
  auto arpa = entries(kneserNeyArpa({{"a", "b"}, {"a", "c"}}));
  auto near = [&](const std::string& words, double probability) {
    ASSERT_TRUE(arpa.count(words)) << words;
    EXPECT_NEAR(std::pow(10, arpa[words].first), probability, 1e-5) << words;
  };
  // Unigrams: continuation counts a 1, b 1, c 1, </s> 2; D1 0.6, D2 1;
  // what they give up, 0.56, spread over four words.
  near("a", 0.22);
  near("b", 0.22);
  near("</s>", 0.34);
  EXPECT_EQ(arpa["<s>"].first, -99);
  // Bigrams: after "a", b and c once each (D1 2/3); after <s>, "a" twice.
  near("a b", 1.0 / 6 + 2.0 / 3 * 0.22);
  near("<s> a", 0.5 + 0.5 * 0.22);
  EXPECT_NEAR(std::pow(10, arpa["a"].second), 2.0 / 3, 1e-5);
  // Trigrams: every count 1, so the default discount of 0.5.
  near("<s> a b", 0.25 + 0.5 * (1.0 / 6 + 2.0 / 3 * 0.22));
  EXPECT_NEAR(std::pow(10, arpa["<s> a"].second), 0.5, 1e-5);
}

// The probabilities after every context sum to one.
TEST(KneserNey, DistributionsSumToOne) {
  std::vector<std::vector<std::string>> sentences = {{"the", "cat", "sat"},
                                                     {"the", "cat", "ran"},
                                                     {"a", "dog", "sat"},
                                                     {"the", "dog", "ran", "away"},
                                                     {"the", "cat", "sat", "down"}};
  auto arpa = entries(kneserNeyArpa(sentences));
  double total = 0;
  for (const auto& [words, entry] : arpa) {
    if (words.find(' ') == std::string::npos && words != "<s>") total += std::pow(10, entry.first);
  }
  EXPECT_NEAR(total, 1.0, 1e-4);
}

// A word outside the vocabulary splits its sentence: no n-gram spans it.
TEST(KneserNey, UnknownWordsSplitSentences) {
  auto arpa = entries(kneserNeyArpa({{"good", "xyzzy", "day"}}, {"good", "day"}));
  EXPECT_TRUE(arpa.count("<s> good"));
  EXPECT_TRUE(arpa.count("good </s>"));
  EXPECT_TRUE(arpa.count("<s> day"));
  EXPECT_FALSE(arpa.count("xyzzy"));
  EXPECT_FALSE(arpa.count("good day"));
}

}  // namespace
}  // namespace velmora
