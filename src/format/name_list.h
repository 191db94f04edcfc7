#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {

// Words that are names: written with capitals wherever they stand
// ("paris" Paris, "monday" Monday, "nasa" NASA). Taken from a system word
// list: a word the list holds only with capitals is a name; one it also
// holds in lower case ("bill", "may", "will") is not, and neither is a
// word of one or two letters.
class NameList {
 public:
  NameList() = default;

  // From a word list, one word a line (Debian's /usr/share/dict/*).
  static NameList fromWordList(std::string_view list);

  // Its written forms, one a line, and back: what is kept between runs.
  std::string text() const;
  static NameList fromText(std::string_view text);

  // How the lowercase `word` is written when it is a name; "paris's" is
  // written "Paris's".
  std::optional<std::string> written(std::string_view word) const;

  size_t size() const { return forms_.size(); }

 private:
  void add(std::string_view form);

  std::unordered_map<std::string, std::string> forms_;  // lowercase -> written
};

}  // namespace velmora
