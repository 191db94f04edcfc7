#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kept/kept_files.h"
#include "language/word_groups.h"
#include "speech/pocketsphinx/speech_model.h"

namespace velmora {

// How the user's models join the general one: the word groups that always
// do (the commands), and the shares of the listed words and of the texts.
struct PersonalMixing {
  std::vector<WordGroup> always;
  double listedWeight = 0;
  double textsWeight = 0;
};

// What the user gives the recognizer, under $XDG_DATA_HOME/velmora-dictation:
// `words`, their word list (see readWordList), and `texts/`, plain texts of
// theirs (or links to them), from which a trigram model of how they write
// is made. Both are read only there, with the checks of KeptFiles, and
// never copied; what is made of them is kept in the cache, keyed by the
// identity of every one of those files and of the model, and made again
// only when one of them changes.
struct PersonalLanguage {
  std::string dictionary;           // pronunciations to add to the model's
  std::vector<std::string> listed;  // the listed words, as the recognizer spells them
  // The texts' trigram model (binary), or nothing. The word groups (the
  // mixing's and the listed words) are mixed into it as their shares say:
  // one model costs the speech library less at the start than two.
  FileBytes textModel;
  std::vector<std::pair<std::string, std::string>> written;  // recognizer word, as written
  std::vector<std::string> problems;  // word-list lines that could not be used

  // The texts' model, binary: the speech library writes it so from ARPA.
  static constexpr const char* kTextModelName = "texts";
};

// The user's language for `model` (whose fingerprint is given), from the
// cache or made now and kept; nothing when the user gave neither a word
// list nor texts.
std::optional<PersonalLanguage> loadPersonalLanguage(const KeptFiles& kept,
                                                     const SpeechModel& model,
                                                     const std::string& modelFingerprint,
                                                     const PersonalMixing& mixing);

// Appends a dictation to texts/dictated.txt (owner-only), so that the next
// model of the user's texts takes it in.
bool learnFrom(const KeptFiles& kept, std::string_view text);

}  // namespace velmora
