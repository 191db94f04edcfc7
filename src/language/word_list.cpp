/*
 * Parses the user's word list line by line into entries and problem messages. Each line loses its
 * comment and outer blanks, is cut at the first '=', and has its left side checked and joined
 * before the right side is read as phones or as words. An entry joins the list only after its
 * checks pass, so a rejected line leaves a message and no half-filled entry.
 */
#include "language/word_list.h"

#include <algorithm>
#include <array>
#include <cctype>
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

}  // namespace

bool isPhone(std::string_view phone) {
  return std::find(kPhones.begin(), kPhones.end(), phone) != kPhones.end();
}

WordList readWordList(std::string_view text) {
  WordList list;
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // The last line may lack a line feed; without this case `npos + 1` would wrap to 0, nothing
    // would be removed and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    std::string_view line = raw;
    // Cut before '=' is looked for, so an '=' inside a comment does not count. `raw` keeps the
    // whole line for the problem message.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    auto problem = [&](const std::string& why) {
      list.problems.push_back("words, line " + std::to_string(number) + ": " + why + ": " +
                              std::string(trim(raw)));
    };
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
        // The `break` leaves only the inner loop; the emptied list tells the check below to skip
        // the line.
        parts.clear();
        break;
      }
    }
    if (parts.empty()) continue;
    // "New  York" becomes written "New York" and word "new_york": runs of blanks shrink to one
    // separator, and only `word` is lowercased.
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
        // This also rejects a lone "[", so `said` has at least two characters when the brackets
        // are cut off below.
        if (said.back() != ']') {
          problem("phones without their closing ']'");
          continue;
        }
        entry.phones = true;
        // Phones are compared as typed, without lowercasing: "K" passes, "k" is reported.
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
      // Without '=' the written form is also the spoken one, so it must pass the stricter test.
      // "4K" has a letter and got this far, but fails on the '4'; "4K = four k" is accepted.
      problem("digits or marks in the word need '= how it is said'");
      continue;
    }
    list.words.push_back(std::move(entry));
  }
  return list;
}

}  // namespace velmora
