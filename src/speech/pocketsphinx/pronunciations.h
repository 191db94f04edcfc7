#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The pronunciations of a dictionary in the recognizer's format ("word PH
// ON ES", variants as "word(2) ..."), looked up by word.
class Pronunciations {
 public:
  explicit Pronunciations(std::string_view dictionary);

  // Every pronunciation of `word`; none when the dictionary lacks it.
  const std::vector<std::string>* of(const std::string& word) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> words_;
};

}  // namespace velmora
