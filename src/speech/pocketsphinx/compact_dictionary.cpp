/*
 * Cuts a dictionary down to a given vocabulary, line by line, and keeps the result in the cache
 * under the model's fingerprint. Storing filters first, so what a later run maps is already the
 * short text.
 */
#include "speech/pocketsphinx/compact_dictionary.h"

namespace velmora {
namespace {

constexpr KeptKind kKind{"compact-dictionary", 3};
constexpr size_t kLargestDictionary = 64 << 20;

}  // namespace

CompactDictionary::CompactDictionary(KeptFiles kept, std::string modelFingerprint)
    : kept_(std::move(kept)), file_("dictionaries/" + std::move(modelFingerprint) + ".dict") {}

std::string CompactDictionary::filter(std::string_view dictionary,
                                      const std::unordered_set<std::string>& words) {
  std::string out;
  std::string word;
  while (!dictionary.empty()) {
    size_t end = dictionary.find('\n');
    std::string_view line = dictionary.substr(0, end);
    // A last line without a newline takes all that is left, which ends the loop; it gains a
    // newline when copied.
    dictionary.remove_prefix(end == std::string_view::npos ? dictionary.size() : end + 1);
    std::string_view head = line.substr(0, line.find_first_of(" \t"));
    // "read(2)" is looked up as "read", so variants stay with their word, and the line is copied
    // with its mark. A bare "(2)" is too short to be stripped and stays a word itself.
    if (head.size() > 3 && head.back() == ')') {
      if (auto open = head.rfind('('); open != std::string_view::npos) head = head.substr(0, open);
    }
    word.assign(head);
    if (words.count(word) == 0) continue;
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

std::optional<FileBytes> CompactDictionary::cached() const {
  return kept_.map(XdgBase::cache, file_, kKind, kLargestDictionary);
}

bool CompactDictionary::store(std::string_view text,
                              const std::unordered_set<std::string>& words) const {
  return kept_.write(XdgBase::cache, file_, kKind, filter(text, words));
}

}  // namespace velmora
