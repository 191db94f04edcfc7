#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "kept/kept_files.h"

namespace velmora::sphinx {

// The pronunciations of only the words that the language model can
// produce. The packaged dictionary holds nearly twice as many entries as
// the language model has words, and every entry costs memory in every run.
//
// Filtering needs the language model's vocabulary, which a loaded decoder
// has: the first run loads the whole dictionary and leaves the compact one
// in the cache, keyed by the model's fingerprint, for the runs after it.
class CompactDictionary {
 public:
  CompactDictionary(KeptFiles kept, std::string modelFingerprint);

  // The kept dictionary, checked; mapped, not read: it is megabytes.
  std::optional<FileBytes> cached() const;

  // Keeps the entries of the dictionary `text` whose words are in `words`;
  // false when the file could not be written.
  bool store(std::string_view text, const std::unordered_set<std::string>& words) const;

  // The lines of `dictionary` whose word (without its "(2)" variant mark)
  // is in `words`.
  static std::string filter(std::string_view dictionary,
                            const std::unordered_set<std::string>& words);

 private:
  KeptFiles kept_;
  std::string file_;
};

}  // namespace velmora::sphinx
