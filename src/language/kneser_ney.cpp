#include "language/kneser_ney.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace velmora {
namespace {

using Id = uint32_t;
constexpr Id kStart = 0, kEnd = 1;
constexpr unsigned kBits = 21;  // ids below 2^21: three fit a key

uint64_t key(Id a, Id b) { return (uint64_t{a} << kBits) | b; }
uint64_t key(Id a, Id b, Id c) { return (uint64_t{a} << (2 * kBits)) | (uint64_t{b} << kBits) | c; }
// The last word of a key, and the one before it.
Id lastOf(uint64_t key) { return static_cast<Id>(key & ((uint64_t{1} << kBits) - 1)); }
Id middleOf(uint64_t key) { return lastOf(key >> kBits); }

// Three discounts of one order, from its counts of counts (Chen and
// Goodman, eq. 26), kept within what each count can give up.
struct Discounts {
  std::array<double, 4> d{0, 0.5, 1.0, 1.5};

  explicit Discounts(const std::unordered_map<uint64_t, uint64_t>& counts) {
    std::array<double, 5> n{};
    for (const auto& [k, c] : counts) {
      if (c >= 1 && c <= 4) ++n[c];
    }
    if (n[1] == 0 || n[2] == 0) return;
    double y = n[1] / (n[1] + 2 * n[2]);
    d[1] = 1 - 2 * y * n[2] / n[1];
    if (n[3] > 0) d[2] = 2 - 3 * y * n[3] / n[2];
    if (n[3] > 0 && n[4] > 0) d[3] = 3 - 4 * y * n[4] / n[3];
    for (size_t i = 1; i < 4; ++i) d[i] = std::clamp(d[i], 0.05, static_cast<double>(i) - 0.05);
  }
  double of(uint64_t count) const { return d[std::min<uint64_t>(count, 3)]; }
};

// What a context gives the orders below: its total count and, per count
// class, how many words follow it.
struct Context {
  double total = 0;
  std::array<double, 4> followers{};  // [1], [2], [3+]
  double backoff(const Discounts& discounts) const {
    double given = 0;
    for (size_t i = 1; i < 4; ++i) given += discounts.d[i] * followers[i];
    return total > 0 ? given / total : 1;
  }
};

// What is left over what it is spread on; 1 where nothing is left to
// spread on (a context followed by every word).
double ratio(double left, double below) {
  return below > 1e-12 ? std::max(left, 1e-12) / below : 1;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

std::string kneserNeyArpa(std::vector<std::vector<std::string>> sentences,
                          const std::unordered_set<std::string>& vocabulary,
                          const std::map<std::string, double>& mixed, double mixedShare) {
  std::vector<std::string> words{"<s>", "</s>"};
  std::unordered_map<std::string, Id> ids{{"<s>", kStart}, {"</s>", kEnd}};
  std::unordered_map<uint64_t, uint64_t> trigrams, bigrams;
  auto idOf = [&](const std::string& word) {
    auto [it, added] = ids.emplace(word, static_cast<Id>(words.size()));
    if (added) words.push_back(word);
    return it->second;
  };
  // Sentences split at unknown words, each piece framed.
  std::vector<std::vector<Id>> pieces;
  for (auto& sentence : sentences) {
    std::vector<Id> piece{kStart};
    for (const auto& word : sentence) {
      if (!vocabulary.empty() && vocabulary.count(word) == 0) {
        if (piece.size() > 1) pieces.push_back(piece);
        piece.assign(1, kStart);
        continue;
      }
      piece.push_back(idOf(word));
    }
    if (piece.size() > 1) pieces.push_back(piece);
    std::vector<std::string>().swap(sentence);
  }
  std::vector<std::vector<std::string>>().swap(sentences);
  if (words.size() >= (Id{1} << kBits)) return {};
  for (auto& piece : pieces) {
    piece.push_back(kEnd);
    for (size_t i = 1; i < piece.size(); ++i) {
      ++bigrams[key(piece[i - 1], piece[i])];
      if (i >= 2) ++trigrams[key(piece[i - 2], piece[i - 1], piece[i])];
    }
  }
  // Lower orders count the contexts a word continues, not its occurrences;
  // an n-gram that starts a sentence has no context and keeps its count.
  std::unordered_map<uint64_t, uint64_t> bigramCounts, unigramCounts;
  for (const auto& [k, c] : trigrams) ++bigramCounts[k & ((uint64_t{1} << (2 * kBits)) - 1)];
  for (const auto& [k, c] : bigrams) {
    Id first = static_cast<Id>(k >> kBits);
    if (first == kStart) bigramCounts[k] = c;
    ++unigramCounts[k & ((uint64_t{1} << kBits) - 1)];
  }
  const Discounts d1(unigramCounts), d2(bigramCounts), d3(trigrams);

  // Unigrams: interpolated with the uniform distribution.
  Context all;
  for (const auto& [w, c] : unigramCounts) {
    all.total += static_cast<double>(c);
    ++all.followers[std::min<uint64_t>(c, 3)];
  }
  const double uniform = 1.0 / static_cast<double>(words.size() - 1);  // all but <s>
  std::vector<double> p1(words.size(), 0);
  for (Id w = 1; w < words.size(); ++w) {
    auto found = unigramCounts.find(w);
    double c = found == unigramCounts.end() ? 0 : static_cast<double>(found->second);
    p1[w] =
        std::max(c - d1.of(static_cast<uint64_t>(c)), 0.0) / all.total + all.backoff(d1) * uniform;
  }
  std::unordered_map<Id, Context> bigramContexts;
  for (const auto& [k, c] : bigramCounts) {
    Context& context = bigramContexts[static_cast<Id>(k >> kBits)];
    context.total += static_cast<double>(c);
    ++context.followers[std::min<uint64_t>(c, 3)];
  }
  std::unordered_map<uint64_t, Context> trigramContexts;
  for (const auto& [k, c] : trigrams) {
    Context& context = trigramContexts[k >> kBits];
    context.total += static_cast<double>(c);
    ++context.followers[std::min<uint64_t>(c, 3)];
  }
  auto p2 = [&](Id b, Id c) {
    auto context = bigramContexts.find(b);
    if (context == bigramContexts.end()) return p1[c];
    auto found = bigramCounts.find(key(b, c));
    double count = found == bigramCounts.end() ? 0 : static_cast<double>(found->second);
    return std::max(count - d2.of(static_cast<uint64_t>(count)), 0.0) / context->second.total +
           context->second.backoff(d2) * p1[c];
  };

  // The mixed-in unigrams join the vocabulary after the texts' own
  // probabilities are made, which they leave as they are.
  std::vector<double> u(words.size(), 0);
  for (const auto& [word, p] : mixed) {
    if (word == "<s>" || p <= 0) continue;
    Id w = idOf(word);
    if (w >= (Id{1} << kBits)) return {};
    u.resize(words.size(), 0);
    u[w] = p;
  }
  p1.resize(words.size(), 0);
  const double keep = 1 - mixedShare;
  auto m1 = [&](Id w) { return keep * p1[w] + mixedShare * u[w]; };
  auto m2 = [&](Id b, Id w) { return keep * p2(b, w) + mixedShare * u[w]; };
  auto p3 = [&](uint64_t k, uint64_t c) {
    Id b = middleOf(k);
    Id w = lastOf(k);
    const Context& context = trigramContexts.at(k >> kBits);
    return std::max(static_cast<double>(c) - d3.of(c), 0.0) / context.total +
           context.backoff(d3) * p2(b, w);
  };

  std::vector<std::pair<uint64_t, uint64_t>> sortedBigrams(bigramCounts.begin(),
                                                           bigramCounts.end());
  std::sort(sortedBigrams.begin(), sortedBigrams.end());
  std::vector<std::pair<uint64_t, uint64_t>> sortedTrigrams(trigrams.begin(), trigrams.end());
  std::sort(sortedTrigrams.begin(), sortedTrigrams.end());

  // A context's backoff weight. Alone, the texts' model backs off by the
  // mass its discounts set aside. Mixed, what the context's n-grams leave
  // is spread over the words they lack in proportion to the mixture below:
  // the n-grams written are exact, the rest near it (static interpolation).
  std::unordered_map<Id, double> bigramBackoff;
  std::unordered_map<uint64_t, double> trigramBackoff;
  if (mixedShare > 0) {
    std::unordered_map<Id, std::pair<double, double>> left2;  // context: 1 - sums
    for (const auto& [k, c] : sortedBigrams) {
      Id b = static_cast<Id>(k >> kBits), w = lastOf(k);
      auto [it, added] = left2.try_emplace(b, 1.0, 1.0);
      it->second.first -= m2(b, w);
      it->second.second -= m1(w);
    }
    for (const auto& [b, left] : left2) bigramBackoff[b] = ratio(left.first, left.second);
    std::unordered_map<uint64_t, std::pair<double, double>> left3;
    for (const auto& [k, c] : sortedTrigrams) {
      Id b = middleOf(k);
      Id w = lastOf(k);
      auto [it, added] = left3.try_emplace(k >> kBits, 1.0, 1.0);
      it->second.first -= keep * p3(k, c) + mixedShare * u[w];
      it->second.second -= m2(b, w);  // every trigram's last two words are a bigram written
    }
    for (const auto& [ab, left] : left3) trigramBackoff[ab] = ratio(left.first, left.second);
  } else {
    for (const auto& [b, context] : bigramContexts) bigramBackoff[b] = context.backoff(d2);
    for (const auto& [ab, context] : trigramContexts) trigramBackoff[ab] = context.backoff(d3);
  }

  std::string arpa = "\\data\\\nngram 1=" + std::to_string(words.size()) +
                     "\nngram 2=" + std::to_string(sortedBigrams.size()) +
                     "\nngram 3=" + std::to_string(sortedTrigrams.size()) + "\n\n\\1-grams:\n";
  for (Id w = 0; w < words.size(); ++w) {
    double prob = w == kStart ? -99 : std::log10(m1(w));
    arpa += number(prob) + "\t" + words[w];
    if (auto backoff = bigramBackoff.find(w); backoff != bigramBackoff.end()) {
      arpa += "\t" + number(std::log10(backoff->second));
    }
    arpa += "\n";
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& [k, c] : sortedBigrams) {
    Id b = static_cast<Id>(k >> kBits), w = lastOf(k);
    arpa += number(std::log10(m2(b, w))) + "\t" + words[b] + " " + words[w];
    if (auto backoff = trigramBackoff.find(k); backoff != trigramBackoff.end()) {
      arpa += "\t" + number(std::log10(backoff->second));
    }
    arpa += "\n";
  }
  arpa += "\n\\3-grams:\n";
  for (const auto& [k, c] : sortedTrigrams) {
    Id a = static_cast<Id>(k >> (2 * kBits));
    Id b = middleOf(k);
    Id w = lastOf(k);
    double p = keep * p3(k, c) + mixedShare * u[w];
    arpa += number(std::log10(p)) + "\t" + words[a] + " " + words[b] + " " + words[w] + "\n";
  }
  arpa += "\n\\end\\\n";
  return arpa;
}

}  // namespace velmora
