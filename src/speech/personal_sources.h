#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kept/fingerprint.h"
#include "kept/kept_files.h"
#include "language/word_list.h"

namespace velmora {

// What the user gives every recognizer, under
// $XDG_DATA_HOME/velmora-dictation: `words`, their word list (see
// readWordList), and `texts/`, plain texts of theirs (or links to them).
// Both are read only there, with the checks of KeptFiles, and never
// copied; each engine makes of them what it uses. Any thread.

// Adds the identity of every source to `sources`, so that what is made of
// them is made again when one changes; false when the user gave none.
bool addPersonalSources(const KeptFiles& kept, Fingerprint& sources);

// The user's word list; empty without one. A list that is there but
// larger than 1 MiB or unreadable is named through KeptFiles::report.
WordList readPersonalWords(const KeptFiles& kept);

// The user's texts, each whole, in the order of their names, to `each` one
// at a time, so that only one is held at once. A text larger than 16 MiB
// or unreadable is named through KeptFiles::report, and so is each one
// past the first 32 MiB of all of them: what is made of them takes about
// 16 times their size in memory while it is made.
void forEachPersonalText(const KeptFiles& kept, const std::function<void(std::string)>& each);
std::vector<std::string> readPersonalTexts(const KeptFiles& kept);

// The most text read in all.
inline constexpr size_t kLargestTexts = size_t{32} << 20;

// Appends a dictation to texts/dictated.txt (owner-only), whole or not at
// all, so that the next runs take it in; once that file has no room left
// under the 16 MiB a text may have, to dictated-2.txt, and so on. False,
// with one line through KeptFiles::report, when it could not be kept.
bool learnFrom(const KeptFiles& kept, std::string_view text);

}  // namespace velmora
