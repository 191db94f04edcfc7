#include "speech/pocketsphinx/pronunciations.h"

namespace velmora::sphinx {

void forEachDictionaryLine(std::string_view dictionary,
                           const std::function<void(const DictionaryLine&)>& each) {
  while (!dictionary.empty()) {
    const size_t end = dictionary.find('\n');
    DictionaryLine entry{{}, {}, dictionary.substr(0, end)};
    dictionary.remove_prefix(end == std::string_view::npos ? dictionary.size() : end + 1);
    const size_t gap = entry.line.find_first_of(" \t");
    entry.word = entry.line.substr(0, gap);
    if (entry.word.size() > 3 && entry.word.back() == ')') {
      if (auto open = entry.word.rfind('('); open != std::string_view::npos) {
        entry.word = entry.word.substr(0, open);
      }
    }
    if (gap != std::string_view::npos) {
      const size_t phones = entry.line.find_first_not_of(" \t", gap);
      if (phones != std::string_view::npos) entry.phones = entry.line.substr(phones);
    }
    each(entry);
  }
}

Pronunciations::Pronunciations(std::string_view dictionary) {
  forEachDictionaryLine(dictionary, [this](const DictionaryLine& entry) {
    if (entry.phones.empty()) return;
    words_[std::string(entry.word)].emplace_back(entry.phones);
  });
}

const std::vector<std::string>* Pronunciations::of(const std::string& word) const {
  auto found = words_.find(word);
  return found == words_.end() ? nullptr : &found->second;
}

}  // namespace velmora::sphinx
