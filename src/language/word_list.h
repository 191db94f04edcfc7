#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One entry of the user's word list.
struct ListedWord {
  std::string written;  // as the transcript shows it: "PostgreSQL", "Nakamura-san"
  std::string word;     // as the recognizer knows it: "postgresql", "new_york"
  // How it is said: words ("postgres q l") or, in brackets, phones of the
  // model ("K UW B ER N EH T IY Z"); empty: found by the recognizer.
  std::vector<std::string> spoken;
  bool phones = false;
};

struct WordList {
  std::vector<ListedWord> words;
  std::vector<std::string> problems;  // one line each, for standard error
};

// Reads the word list, one entry a line:
//
//   Velmora
//   PostgreSQL = postgres q l
//   Kubernetes = [K UW B ER N EH T IY Z]
//   # a comment
//
// A line it cannot use is named in `problems` with the reason; the other
// lines are used all the same. Phones are ARPAbet, as the en-US model has
// them.
WordList readWordList(std::string_view text);

// The phones of the en-US model: ARPAbet without stress.
bool isPhone(std::string_view phone);

}  // namespace velmora
