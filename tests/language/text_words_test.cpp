#include "language/text_words.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(TextWords, SentencesAsSaid) {
  using Sentences = std::vector<std::vector<std::string>>;
  struct Case {
    const char* text;
    Sentences sentences;
  } cases[] = {
      {"Hello, World! How are you?", {{"hello", "world"}, {"how", "are", "you"}}},
      {"It's a well-known fact; NASA agrees.",
       {{"it's", "a", "well-known", "fact"}, {"nasa", "agrees"}}},
      // What no one says as written breaks the sentence there.
      {"Call getUserName and my_var now", {{"call"}, {"and"}, {"now"}}},
      {"Mail me@example.com or see https://x.org soon", {{"mail"}, {"or", "see"}, {"soon"}}},
      {"We paid 25 dollars", {{"we", "paid"}, {"dollars"}}},
      {"one line\n\nanother", {{"one", "line"}, {"another"}}},
      {"(quoted) \"words\"", {{"quoted", "words"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(textSentences(c.text), c.sentences) << c.text;
}

}  // namespace
}  // namespace velmora
