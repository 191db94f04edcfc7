#include "speech/pocketsphinx/compact_dictionary.h"

#include <gtest/gtest.h>
#include <pocketsphinx.h>

#include <fstream>
#include <sstream>

#include "speech/pocketsphinx/decoder.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

TEST(CompactDictionary, KeepsTheEntriesOfKnownWordsWithTheirVariants) {
  const std::string dictionary =
      "hello HH AH L OW\n"
      "hello(2) HH EH L OW\n"
      "unknown AH N N OW N\n"
      "world\tW ER L D\n"
      "(3) AH\n"
      "x(2 EH K S\n"
      "\n"
      "read R EH D";  // no final line feed
  EXPECT_EQ(CompactDictionary::filter(dictionary, {"hello", "world", "read", "x(2"}),
            "hello HH AH L OW\nhello(2) HH EH L OW\nworld\tW ER L D\nx(2 EH K S\nread R EH D\n");
}

// The packaged model: the compact dictionary keeps every word of the
// language model, and only those.
TEST(CompactDictionary, PackagedModel) {
  testing::TempDir dir;
  testing::ScopedEnv cache("XDG_CACHE_HOME", dir.path());
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  EXPECT_EQ(CompactDictionary::cached(model), std::nullopt);

  auto decoder = Decoder::load(model, model.dictionary);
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
  ASSERT_TRUE(CompactDictionary::store(model, words));
  auto path = CompactDictionary::cached(model);
  ASSERT_TRUE(path);

  std::ifstream in(*path);
  std::unordered_set<std::string> kept;
  size_t entries = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("##", 0) == 0) continue;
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

  // It loads, and a damaged one is not used.
  EXPECT_TRUE(Decoder::load(model, *path));
  std::string contents;
  {
    std::ifstream again(*path);
    contents.assign(std::istreambuf_iterator<char>(again), {});
  }
  std::ofstream(*path, std::ios::trunc) << contents.substr(0, contents.size() / 2);
  EXPECT_EQ(CompactDictionary::cached(model), std::nullopt);
}

}  // namespace
}  // namespace velmora
