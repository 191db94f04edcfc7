#include "speech/pocketsphinx/compact_dictionary.h"

#include "speech/pocketsphinx/pronunciations.h"

namespace velmora::sphinx {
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
  forEachDictionaryLine(dictionary, [&](const DictionaryLine& entry) {
    word.assign(entry.word);
    if (words.count(word) == 0) return;
    out.append(entry.line);
    out.push_back('\n');
  });
  return out;
}

std::optional<FileBytes> CompactDictionary::cached() const {
  return kept_.map(XdgBase::cache, file_, kKind, kLargestDictionary);
}

bool CompactDictionary::store(std::string_view text,
                              const std::unordered_set<std::string>& words) const {
  return kept_.write(XdgBase::cache, file_, kKind, filter(text, words));
}

}  // namespace velmora::sphinx
