/*
 * Splits the dictionary text into lines once, in the constructor, and files each line's phones
 * under its word, so that a later lookup is a single hash find.
 */
#include "speech/pocketsphinx/pronunciations.h"

namespace velmora {

Pronunciations::Pronunciations(std::string_view dictionary) {
  while (!dictionary.empty()) {
    size_t end = dictionary.find('\n');
    std::string_view line = dictionary.substr(0, end);
    dictionary.remove_prefix(end == std::string_view::npos ? dictionary.size() : end + 1);
    size_t gap = line.find_first_of(" \t");
    if (gap == std::string_view::npos) continue;
    std::string_view head = line.substr(0, gap);
    if (head.size() > 3 && head.back() == ')') {
      // "read(2) R EH D" is filed under "read", after the phones of earlier "read" lines. A head
      // of three characters or fewer is kept whole.
      if (auto open = head.rfind('('); open != std::string_view::npos) head = head.substr(0, open);
    }
    std::string_view phones = line.substr(line.find_first_not_of(" \t", gap));
    words_[std::string(head)].emplace_back(phones);
  }
}

const std::vector<std::string>* Pronunciations::of(const std::string& word) const {
  auto found = words_.find(word);
  return found == words_.end() ? nullptr : &found->second;
}

}  // namespace velmora
