#include "speech/whisper/token_table.h"

#include <gtest/gtest.h>

namespace velmora::whisper {
namespace {

TEST(TokenTable, ReadsEntriesWithTheirEscapes) {
  auto table = readTokenTable(R"( {"a": 1, "\u0120b\"\\": 22 ,"\ud83d\ude00":-3,
    "\n": 4} )");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 4u);
  EXPECT_EQ((*table)[0], (std::pair<std::string, long>{"a", 1}));
  EXPECT_EQ((*table)[1], (std::pair<std::string, long>{"\xC4\xA0"
                                                       "b\"\\",
                                                       22}));
  EXPECT_EQ((*table)[2], (std::pair<std::string, long>{"\xF0\x9F\x98\x80", -3}));
  EXPECT_EQ((*table)[3].first, "\n");
  EXPECT_EQ(readTokenTable("{}")->size(), 0u);
}

TEST(TokenTable, RefusesAnythingElse) {
  for (const char* bad :
       {"", "[1]", R"({"a": "1"})", R"({"a": 1.5})", R"({"a": 1,})", R"({"a" 1})", R"({"a": 1} x)",
        R"({"\ud83d": 1})", R"({"\udc00": 1})", R"({"\q": 1})", "{\"a\nb\": 1}", R"({"a": 1)",
        R"({"a)", R"({"a": 99999999999999999999})"}) {
    EXPECT_FALSE(readTokenTable(bad)) << bad;
  }
}

}  // namespace
}  // namespace velmora::whisper
