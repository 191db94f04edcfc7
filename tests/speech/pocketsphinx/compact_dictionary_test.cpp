#include "speech/pocketsphinx/compact_dictionary.h"

#include <gtest/gtest.h>

namespace velmora::sphinx {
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
  // "hello(2)" counts as "hello", but "x(2" has no closing parenthesis and is matched whole.
  EXPECT_EQ(CompactDictionary::filter(dictionary, {"hello", "world", "read", "x(2"}),
            "hello HH AH L OW\nhello(2) HH EH L OW\nworld\tW ER L D\nx(2 EH K S\nread R EH D\n");
}

}  // namespace
}  // namespace velmora::sphinx
