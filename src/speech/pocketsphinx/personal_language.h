#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kept/kept_files.h"
#include "language/word_groups.h"
#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// How the user's models join the general one: the word groups that always
// do (the commands), and the shares of the listed words and of the texts.
struct PersonalMixing {
  std::vector<WordGroup> always;
  double listedWeight = 0;
  double textsWeight = 0;
};

// What PocketSphinx makes of the user's words and texts (see
// personal_sources.h): pronunciations for the listed words, and a trigram
// model of how the user writes. It is kept in the cache, keyed by the
// identity of every source file and of the model, and made again only when
// one of them changes.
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

// What is kept of the user's language for `model` (whose fingerprint is
// given) and `mixing`: one file for each, replaced as the sources change,
// so that the cache holds one copy, not one for every version of a text.
struct KeptPersonalLanguage {
  std::optional<PersonalLanguage> language;  // nothing: none kept
  bool current = false;                      // made of the sources as they are now
  bool sources = false;                      // the user gave a word list or texts at all
};
KeptPersonalLanguage keptPersonalLanguage(const KeptFiles& kept, const SphinxModel& model,
                                          const std::string& modelFingerprint,
                                          const PersonalMixing& mixing);

// The listed words alone, made now (milliseconds, for a list of thousands):
// what a run uses while the whole, texts and all, is made for later runs.
// Nothing without a word list.
std::optional<PersonalLanguage> personalWords(const KeptFiles& kept, const SphinxModel& model);

// The user's language for `model`, from the cache or made now and kept
// (seconds for texts of megabytes); nothing when the user gave neither a
// word list nor texts.
std::optional<PersonalLanguage> loadPersonalLanguage(const KeptFiles& kept,
                                                     const SphinxModel& model,
                                                     const std::string& modelFingerprint,
                                                     const PersonalMixing& mixing);

}  // namespace velmora::sphinx
