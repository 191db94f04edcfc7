/*
 * Turns weighted word groups into one unigram distribution and prints it as ARPA text. Groups with
 * no words or no positive weight are skipped both in the total and in the mix, so the shares add
 * up to 1 and a zero total is never divided by.
 */
#include "language/word_groups.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace velmora {
namespace {

std::string log10Of(double probability) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", std::log10(probability));
  return text;
}

}  // namespace

double weightOf(const std::vector<WordGroup>& groups) {
  double total = 0;
  for (const auto& group : groups) {
    if (!group.words.empty() && group.weight > 0) total += group.weight;
  }
  return total;
}

std::map<std::string, double> mixWordGroups(const std::vector<WordGroup>& groups) {
  const double total = weightOf(groups);
  std::map<std::string, double> probability;
  for (const auto& group : groups) {
    if (group.words.empty() || group.weight <= 0) continue;
    // Weights 1 and 3 over {a} and {a, b, c} give 0.25/2 = 0.125 and 0.75/4 = 0.1875; "a", in
    // both, sums to 0.3125.
    const double each = group.weight / total / static_cast<double>(group.words.size() + 1);
    probability["</s>"] += each;
    for (const auto& word : group.words) probability[word] += each;
  }
  return probability;
}

std::string wordGroupsArpa(const std::vector<WordGroup>& groups) {
  std::map<std::string, double> probability = mixWordGroups(groups);
  if (probability.empty()) return "";
  // One more than the map holds, for the `<s>` line.
  std::string arpa =
      "\\data\\\nngram 1=" + std::to_string(probability.size() + 1) + "\n\n\\1-grams:\n";
  arpa += "-99.000000\t<s>\n";
  for (const auto& [word, p] : probability) arpa += log10Of(p) + "\t" + word + "\n";
  return arpa + "\n\\end\\\n";
}

}  // namespace velmora
