#include "speech/pocketsphinx/compact_dictionary.h"

#include "speech/pocketsphinx/user_files.h"

namespace velmora {
namespace {

// Comment lines ("##") are skipped by the dictionary reader: the first one
// carries a check of everything after it, so a damaged file is never used.
constexpr std::string_view kHeader = "## velmora-dictation compact dictionary ";
constexpr size_t kLargestDictionary = 64 << 20;

std::optional<std::string> cachePath(const SpeechModel& model) {
  auto cache = cacheDirectory();
  auto dictionary = fileIdentity(model.dictionary);
  auto languageModel = fileIdentity(model.languageModel);
  if (!cache || !dictionary || !languageModel) return std::nullopt;
  return *cache + "/dictionaries/" + fileKey(*dictionary + '\n' + *languageModel) + ".dict";
}

}  // namespace

std::string CompactDictionary::filter(std::string_view dictionary,
                                      const std::unordered_set<std::string>& words) {
  std::string out;
  std::string word;
  while (!dictionary.empty()) {
    size_t end = dictionary.find('\n');
    std::string_view line = dictionary.substr(0, end);
    dictionary.remove_prefix(end == std::string_view::npos ? dictionary.size() : end + 1);
    std::string_view head = line.substr(0, line.find_first_of(" \t"));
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

std::optional<std::string> CompactDictionary::cached(const SpeechModel& model) {
  auto path = cachePath(model);
  if (!path) return std::nullopt;
  auto text = readSmallFile(*path, kLargestDictionary);
  if (!text) return std::nullopt;
  size_t body = text->find('\n');
  if (body == std::string::npos || text->compare(0, kHeader.size(), kHeader) != 0) {
    return std::nullopt;
  }
  std::string_view check(text->data() + kHeader.size(), body - kHeader.size());
  if (check != fileKey(text->substr(body + 1))) return std::nullopt;
  return path;
}

bool CompactDictionary::store(const SpeechModel& model,
                              const std::unordered_set<std::string>& words) {
  auto path = cachePath(model);
  if (!path) return false;
  auto dictionary = readSmallFile(model.dictionary, kLargestDictionary);
  if (!dictionary) return false;
  std::string body = filter(*dictionary, words);
  return replaceFile(*path, std::string(kHeader) + fileKey(body) + '\n' + body);
}

}  // namespace velmora
