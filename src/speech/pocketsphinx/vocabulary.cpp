#include "speech/pocketsphinx/vocabulary.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "speech/pocketsphinx/decoder.h"

namespace velmora::sphinx {
namespace {

std::unordered_set<std::string> likeliestWords(ngram_model_t* model, size_t limit) {
  std::vector<std::pair<int32, std::string>> scored;
  const int32 count = static_cast<int32>(ngram_model_get_counts(model)[0]);
  scored.reserve(static_cast<size_t>(count));
  for (int32 wid = 0; wid < count; ++wid) {
    if (const char* word = ngram_word(model, wid)) {
      // The null ends an empty history, so this is the word's unigram score.
      scored.emplace_back(ngram_score(model, word, nullptr), word);
    }
  }
  auto likelier = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  const size_t kept = std::min(limit, scored.size());
  // Partitions without a full sort. With a limit of 2, scores b -50, a -50 and c -40 keep c and a,
  // the tie going to a. When everything is kept, the position is the end and nothing needs moving.
  std::nth_element(scored.begin(), scored.begin() + static_cast<long>(kept), scored.end(),
                   likelier);
  std::unordered_set<std::string> words;
  words.reserve(kept);
  for (size_t i = 0; i < kept; ++i) words.insert(std::move(scored[i].second));
  return words;
}

}  // namespace

std::unordered_set<std::string> searchWords(const std::string& languageModel) {
  std::unordered_set<std::string> words;
  silenceSpeechLibrary();
  // Read without the decoder's settings: its language weight would scale
  // the scores, and their rounding could move the line.
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  if (ngram_model_t* model =
          ngram_model_read(nullptr, languageModel.c_str(), NGRAM_AUTO, logmath)) {
    words = likeliestWords(model, kSearchWords);
    ngram_model_free(model);
  }
  logmath_free(logmath);
  return words;
}

}  // namespace velmora::sphinx
