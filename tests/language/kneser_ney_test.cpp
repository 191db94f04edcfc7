#include "language/kneser_ney.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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

// P(w | history) as the ARPA format defines it: the longest n-gram
// written, else the backoff weight of the history times the shorter one.
double scored(std::map<std::string, std::pair<double, double>>& arpa,
              const std::vector<std::string>& history, const std::string& word) {
  std::string joined;
  for (const auto& h : history) joined += h + " ";
  if (auto found = arpa.find(joined + word); found != arpa.end()) {
    return std::pow(10, found->second.first);
  }
  if (history.empty()) return 0;
  joined.pop_back();
  double backoff = arpa.count(joined) ? std::pow(10, arpa[joined].second) : 1;
  return backoff * scored(arpa, {history.begin() + 1, history.end()}, word);
}

// After every history written, alone and with unigrams mixed in, the
// distribution sums to one; mixed, the n-grams written are the mixture.
TEST(KneserNey, EveryContextSumsToOneMixedOrNot) {
  const std::vector<std::vector<std::string>> sentences = {{"the", "cat", "sat"},
                                                           {"the", "cat", "ran"},
                                                           {"a", "dog", "sat"},
                                                           {"the", "dog", "ran", "away"},
                                                           {"the", "cat", "sat", "down"}};
  const std::map<std::string, double> mixed = {
      {"velmora", 0.3}, {"cat", 0.2}, {"comma", 0.25}, {"</s>", 0.25}};
  auto alone = entries(kneserNeyArpa(sentences));
  for (double share : {0.0, 0.4, 0.9}) {
    auto arpa = entries(kneserNeyArpa(sentences, {}, share > 0 ? mixed : decltype(mixed){}, share));
    std::vector<std::string> vocabulary;
    std::vector<std::vector<std::string>> histories = {{}};
    for (const auto& [words, entry] : arpa) {
      size_t spaces = std::count(words.begin(), words.end(), ' ');
      if (spaces == 0 && words != "<s>") vocabulary.push_back(words);
      std::istringstream split(words);
      std::vector<std::string> history(std::istream_iterator<std::string>{split}, {});
      if (spaces < 2) histories.push_back(history);  // unigrams and bigrams as contexts
    }
    EXPECT_EQ(vocabulary.size(), share > 0 ? 11u : 9u);  // </s> included
    for (const auto& history : histories) {
      if (!history.empty() && history.back() == "</s>") continue;
      double total = 0;
      for (const auto& word : vocabulary) total += scored(arpa, history, word);
      std::string joined;
      for (const auto& h : history) joined += h + " ";
      EXPECT_NEAR(total, 1.0, 1e-4) << "share " << share << ", after '" << joined << "'";
    }
    for (std::string written : {"the cat sat", "the cat", "cat", "velmora"}) {
      const std::string last = written.substr(written.find_last_of(' ') + 1);
      const double u = share > 0 && mixed.count(last) ? mixed.at(last) : 0;
      const double before = alone.count(written) ? std::pow(10, alone[written].first) : 0;
      ASSERT_TRUE(arpa.count(written) || before == 0) << written;
      if (arpa.count(written)) {
        EXPECT_NEAR(std::pow(10, arpa[written].first), (1 - share) * before + share * u, 1e-5)
            << "share " << share << ": " << written;
      }
    }
  }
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
