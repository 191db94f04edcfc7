#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "language/word_list.h"

namespace velmora {

// The user's listed words found again by their sound in text that a
// recognizer wrote without knowing them: told that "kubectl" is said
// "cube control", it wrote "Q-Control"; "nginx" it wrote "engine X".
// A run of one to four words whose phones are those of a listed word, or
// nearly (a fifth of them may differ when the user listed how it is said,
// a seventh when its sound is guessed from its spelling; a vowel for
// another counts half), is replaced by the word as listed: any such run
// when the user listed how the word is said, else only a run that holds
// a word written as a name inside a sentence ("Endesk" for "Zendesk").
// Ordinary words that sound like a listed name ("he might", "Hermite")
// are left alone.
//
// English only: the phones are the CMU dictionary's and flite's rules'.
// Immutable once made; any thread may call.
class SoundAlikes {
 public:
  // Words with no letters, or fewer than kFewestPhones phones, are left
  // out: a short word sounds like too many others.
  static constexpr size_t kFewestPhones = 4;

  explicit SoundAlikes(const std::vector<ListedWord>& words);

  bool empty() const { return words_.empty(); }

  // `text` with every run of words that sounds like a listed word written
  // as that word; what follows the run (a comma, a full stop) is kept.
  std::string respell(std::string_view text) const;

 private:
  struct Sound {
    std::string written;
    std::string letters;  // lower case: what a run is compared with
    bool said;            // the user listed how it is said
    std::vector<std::string> phones;
  };
  std::vector<Sound> words_;
};

}  // namespace velmora
