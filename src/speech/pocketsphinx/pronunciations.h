#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::sphinx {

// One line of a dictionary in the recognizer's format ("word PH ON ES",
// variants as "word(2) ..."): the word without its variant mark, its
// phones (empty when the line has none), and the whole line.
struct DictionaryLine {
  std::string_view word;
  std::string_view phones;
  std::string_view line;
};

// Calls `each` for every line of `dictionary`, in order.
void forEachDictionaryLine(std::string_view dictionary,
                           const std::function<void(const DictionaryLine&)>& each);

// The pronunciations of a dictionary, looked up by word.
class Pronunciations {
 public:
  explicit Pronunciations(std::string_view dictionary);

  // Every pronunciation of `word`; none when the dictionary lacks it.
  const std::vector<std::string>* of(const std::string& word) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> words_;
};

}  // namespace velmora::sphinx
