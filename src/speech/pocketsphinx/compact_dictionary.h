#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "speech/pocketsphinx/model_locator.h"

namespace velmora {

// The pronunciations of only the words that the language model can
// produce. The packaged dictionary holds nearly twice as many entries as
// the language model has words, and every entry costs memory in every run.
//
// Filtering needs the language model's vocabulary, which a loaded decoder
// has: the first run loads the whole dictionary and leaves the compact one
// in the cache, keyed by the identity of the dictionary and language model
// files, for the runs after it.
class CompactDictionary {
 public:
  // The cache file for `model`, when one is there and whole.
  static std::optional<std::string> cached(const SpeechModel& model);

  // Writes the cache file for `model`, keeping the entries of `words`;
  // false when it could not be written.
  static bool store(const SpeechModel& model, const std::unordered_set<std::string>& words);

  // The lines of `dictionary` whose word (without its "(2)" variant mark)
  // is in `words`.
  static std::string filter(std::string_view dictionary,
                            const std::unordered_set<std::string>& words);
};

}  // namespace velmora
