#include "speech/pocketsphinx/pronunciations.h"

#include <gtest/gtest.h>

#include "speech/pocketsphinx/compact_dictionary.h"

namespace velmora::sphinx {
namespace {

// Lines as the packaged dictionary and users' additions write them, and
// lines that once stopped a run: a word followed by blanks alone threw.
const char* kDictionary =
    "read R IY D\n"
    "read(2) R EH D\n"
    "tab\tT AE B\n"
    "spaced   S P EY S T\n"
    "blank   \n"
    "bare\n"
    "\n"
    "(2) P AH R EH N\n"
    "last L AE S T";

TEST(Pronunciations, EveryVariantOfAWordFoundByItsName) {
  const Pronunciations dictionary(kDictionary);
  struct Case {
    const char* word;
    std::vector<std::string> phones;  // empty: not found
  } cases[] = {
      {"read", {"R IY D", "R EH D"}},
      {"tab", {"T AE B"}},
      {"spaced", {"S P EY S T"}},
      {"last", {"L AE S T"}},
      {"(2)", {"P AH R EH N"}},
      {"blank", {}},
      {"bare", {}},
      {"read(2)", {}},
  };
  for (const auto& c : cases) {
    const auto* found = dictionary.of(c.word);
    if (c.phones.empty()) {
      EXPECT_EQ(found, nullptr) << c.word;
    } else {
      ASSERT_NE(found, nullptr) << c.word;
      EXPECT_EQ(*found, c.phones) << c.word;
    }
  }
}

TEST(Pronunciations, TheCompactDictionaryKeepsTheLinesOfItsWords) {
  EXPECT_EQ(CompactDictionary::filter(kDictionary, {"read", "bare", "last", "gone"}),
            "read R IY D\nread(2) R EH D\nbare\nlast L AE S T\n");
}

}  // namespace
}  // namespace velmora::sphinx
