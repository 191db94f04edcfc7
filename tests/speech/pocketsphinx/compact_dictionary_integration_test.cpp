// The compact dictionary of the packaged model.
#include "speech/pocketsphinx/compact_dictionary.h"

#include <gtest/gtest.h>
#include <pocketsphinx.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/pocketsphinx/vocabulary.h"
#include "system/memory_file.h"

namespace velmora::sphinx {
namespace {

// The packaged model: the compact dictionary keeps every word asked for,
// and only those, and it loads. The search's words are the language
// model's likeliest.
TEST(CompactDictionary, PackagedModel) {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  CompactDictionary compact(KeptFiles::fromEnvironment(), *model.fingerprint());
  EXPECT_FALSE(compact.cached());

  auto decoder = Decoder::create({model.acousticModel, model.dictionary, model.languageModel});
  ASSERT_TRUE(decoder);
  auto words = decoder->languageModelWords();
  // The words, read straight from the language model file.
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* lm = ngram_model_read(nullptr, model.languageModel.c_str(), NGRAM_AUTO, logmath);
  ASSERT_TRUE(lm);
  std::unordered_set<std::string> inFile;
  for (int32 wid = 0; wid < static_cast<int32>(ngram_model_get_counts(lm)[0]); ++wid) {
    inFile.insert(ngram_word(lm, wid));
  }
  ngram_model_free(lm);
  logmath_free(logmath);
  EXPECT_EQ(words, inFile);
  std::ifstream whole(model.dictionary);
  ASSERT_TRUE(compact.store(std::string(std::istreambuf_iterator<char>(whole), {}), words));
  auto cached = compact.cached();
  ASSERT_TRUE(cached);

  std::istringstream in{std::string(cached->view())};
  std::unordered_set<std::string> kept;
  size_t entries = 0;
  for (std::string line; std::getline(in, line);) {
    std::string word = line.substr(0, line.find(' '));
    if (auto open = word.find('('); open != std::string::npos) word.resize(open);
    EXPECT_TRUE(words.count(word)) << word;
    kept.insert(word);
    ++entries;
  }
  size_t inDictionary = 0;
  std::ifstream full(model.dictionary);
  for (std::string line; std::getline(full, line);) ++inDictionary;
  for (const auto& word : words) {
    // The language model's sentence marks come from the filler dictionary.
    if (word == "<s>" || word == "</s>") continue;
    EXPECT_TRUE(kept.count(word)) << word;
  }
  EXPECT_LT(entries, inDictionary * 3 / 4);
  auto file = MemoryFile::holding(cached->view());
  ASSERT_TRUE(file);
  EXPECT_TRUE(Decoder::create({model.acousticModel, file->path(), model.languageModel}));

  auto likeliest = searchWords(model.languageModel);
  EXPECT_EQ(likeliest.size(), kSearchWords);
  for (const char* common : {"the", "period", "comma", "tomorrow"}) {
    EXPECT_TRUE(likeliest.count(common)) << common;
  }
  for (const char* rare : {"itemizing", "abutting"}) {
    EXPECT_TRUE(words.count(rare) && !likeliest.count(rare)) << rare;
  }
}

}  // namespace
}  // namespace velmora::sphinx
