/*
 * Keeps a map from the lowercase form of a name to its written form and answers lookups from it.
 * The map is filled from a word list, filtered down to names in two passes, or from text saved
 * earlier. Both ways end in the same insertion step, which makes the key.
 */
#include "format/name_list.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace velmora {
namespace {

std::string lower(std::string_view word) {
  std::string out(word);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Plain ASCII letters only: the recognizer's words are spelled so.
bool plainLetters(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

// The views point into `text`, which must outlive them. Blank lines come back as empty views,
// which plainLetters rejects later.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return out;
}

}  // namespace

// The first form added for a key stays: after "NASA", adding "Nasa" changes nothing.
void NameList::add(std::string_view form) { forms_.emplace(lower(form), std::string(form)); }

NameList NameList::fromWordList(std::string_view list) {
  std::vector<std::string_view> words = lines(list);
  // Filled in a full pass first, since "bill" may come after "Bill" in the list.
  std::unordered_set<std::string_view> plain;
  for (std::string_view word : words) {
    if (plainLetters(word) && lower(word) == word) plain.insert(word);
  }
  NameList names;
  for (std::string_view word : words) {
    if (word.size() < 3 || !plainLetters(word) || lower(word) == word) continue;
    if (plain.count(lower(word)) == 0) names.add(word);
  }
  return names;
}

std::string NameList::text() const {
  std::vector<std::string> forms;
  forms.reserve(forms_.size());
  for (const auto& entry : forms_) forms.push_back(entry.second);
  // The map's order is unspecified; sorting makes the same forms give the same text.
  std::sort(forms.begin(), forms.end());
  std::string out;
  for (const auto& form : forms) out += form + "\n";
  return out;
}

NameList NameList::fromText(std::string_view text) {
  NameList names;
  for (std::string_view line : lines(text)) {
    if (plainLetters(line)) names.add(line);
  }
  return names;
}

std::optional<std::string> NameList::written(std::string_view word) const {
  std::string_view base = word;
  std::string_view tail;
  // "paris's" is looked up as "paris" and gets its "'s" back; a bare "'s" is looked up whole.
  if (base.size() > 2 && base.ends_with("'s")) {
    tail = base.substr(base.size() - 2);
    base.remove_suffix(2);
  }
  auto found = forms_.find(std::string(base));
  if (found == forms_.end()) return std::nullopt;
  return found->second + std::string(tail);
}

}  // namespace velmora
