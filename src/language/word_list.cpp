#include "language/word_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <sstream>

namespace velmora {
namespace {

constexpr std::array<std::string_view, 39> kPhones{
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string> split(std::string_view s) {
  std::istringstream in{std::string(s)};
  std::vector<std::string> out;
  for (std::string part; in >> part;) out.push_back(part);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A word the recognizer can say: letters, apostrophes and hyphens.
bool sayable(std::string_view word) {
  return !word.empty() &&
         std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); }) &&
         std::all_of(word.begin(), word.end(),
                     [](unsigned char c) { return std::isalpha(c) || c == '\'' || c == '-'; });
}

// The length of the UTF-8 sequence that a byte starts, by its high bits;
// 0 for a byte that starts none.
size_t sequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 0;
}

// Whether `s` is well-formed UTF-8: no stray continuation byte, no
// truncated or overlong sequence, no surrogate, nothing past U+10FFFF.
bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = sequenceLength(c);
    if (length == 0 || i + length > s.size()) return false;
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += length;
  }
  return true;
}

// The line as it can be shown on standard error: bytes that are not
// UTF-8 text, and control characters, as \xNN.
std::string shown(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    // A whole well-formed sequence goes as it is.
    const size_t length = sequenceLength(c);
    if (length > 1 && validUtf8(line.substr(i, length))) {
      out.append(line.substr(i, length));
      i += length - 1;
    } else if (length == 1 && c >= 0x20 && c != 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A comment starts at a '#' that opens the line or follows a blank; one
// inside a word ("C#") is part of it.
size_t commentStart(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool isPhone(std::string_view phone) {
  return std::find(kPhones.begin(), kPhones.end(), phone) != kPhones.end();
}

WordList readWordList(std::string_view text) {
  WordList list;
  // A byte-order mark, as some editors write at the start of a UTF-8
  // file, is not part of the first word.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    std::string_view line = raw;
    if (size_t hash = commentStart(line); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trim(line);
    if (line.empty()) continue;
    auto problem = [&](const std::string& why) {
      list.problems.push_back("words, line " + std::to_string(number) + ": " + why + ": " +
                              shown(trim(raw)));
    };
    // Such a line would carry bytes into every transcript that no event
    // line can hold, and into the texts that learning keeps.
    if (line.find('\0') != std::string_view::npos) {
      problem("a NUL byte");
      continue;
    }
    if (!validUtf8(line)) {
      problem("not UTF-8 (saved in another encoding?)");
      continue;
    }
    ListedWord entry;
    std::string_view said;
    size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      said = trim(line.substr(equals + 1));
      line = trim(line.substr(0, equals));
    }
    std::vector<std::string> parts = split(line);
    if (parts.empty()) {
      problem("nothing before '='");
      continue;
    }
    for (const auto& part : parts) {
      if (std::none_of(part.begin(), part.end(), [](unsigned char c) { return std::isalpha(c); })) {
        problem("a word with no letter in it");
        parts.clear();
        break;
      }
      // The dictionary's own marks: <s>, </s> and <sil> are its tokens for
      // the start, the end and silence, "(2)" numbers a second way to say
      // a word, and '#' opens a comment there.
      if (part.find_first_of("<>()#") != std::string::npos) {
        problem("'" + part + "': '<', '>', '(', ')' and '#' cannot be in a word");
        parts.clear();
        break;
      }
    }
    if (parts.empty()) continue;
    for (const auto& part : parts) {
      if (!entry.written.empty()) {
        entry.written += ' ';
        entry.word += '_';
      }
      entry.written += part;
      entry.word += lower(part);
    }
    if (equals != std::string_view::npos) {
      if (said.empty()) {
        problem("nothing after '='");
        continue;
      }
      if (said.front() == '[') {
        if (said.back() != ']') {
          problem("phones without their closing ']'");
          continue;
        }
        entry.phones = true;
        entry.spoken = split(said.substr(1, said.size() - 2));
        auto wrong = std::find_if(entry.spoken.begin(), entry.spoken.end(),
                                  [](const std::string& p) { return !isPhone(p); });
        if (entry.spoken.empty() || wrong != entry.spoken.end()) {
          problem(entry.spoken.empty() ? std::string("no phones")
                                       : "'" + *wrong + "' is not a phone of the model");
          continue;
        }
      } else {
        entry.spoken = split(lower(said));
        auto wrong = std::find_if(entry.spoken.begin(), entry.spoken.end(),
                                  [](const std::string& w) { return !sayable(w); });
        if (wrong != entry.spoken.end()) {
          problem("'" + *wrong + "' cannot be said as a word");
          continue;
        }
      }
    } else if (!std::all_of(parts.begin(), parts.end(),
                            [](const std::string& p) { return sayable(p); })) {
      problem("digits or marks in the word need '= how it is said'");
      continue;
    }
    list.words.push_back(std::move(entry));
  }
  return list;
}

}  // namespace velmora
