#include "speech/pocketsphinx/command_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "format/spoken_marks.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/pocketsphinx/pronunciations.h"

namespace velmora::sphinx {
namespace {

// Every command that the written text knows is listened for, as one word
// of the recognizer, and said as the packaged dictionary says its words:
// a command added to the written text reaches the recognizer, and a slip
// in how a word is said shows here.
TEST(CommandWords, EveryCommandIsSaidAsTheDictionarySaysItsWords) {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  std::ifstream in(model.dictionary);
  std::stringstream text;
  text << in.rdbuf();
  const Pronunciations packaged(text.str());
  const Pronunciations commands(commandDictionary());
  const std::vector<std::string> words = commandWords();
  for (const auto& command : spokenCommands()) {
    std::string joined;
    bool inDictionary = true;
    for (auto word : command) {
      joined += (joined.empty() ? "" : "_") + std::string(word);
      inDictionary = inDictionary && packaged.of(std::string(word));
    }
    const bool listened = std::find(words.begin(), words.end(), joined) != words.end();
    const auto* said = commands.of(joined);
    if (command.size() == 1) {
      // A word of the language model already, or added ("semicolon").
      EXPECT_TRUE(listened) << joined;
      continue;
    }
    // "semi colon" is heard as "semicolon"; "paren" is no word of the model.
    if (!inDictionary || joined == "semi_colon") {
      EXPECT_FALSE(listened) << joined;
      continue;
    }
    EXPECT_TRUE(listened) << joined;
    ASSERT_NE(said, nullptr) << joined;
    for (const auto& phones : *said) {
      // Each variant is one pronunciation of each word, in order.
      std::string rest = phones;
      for (auto word : command) {
        bool found = false;
        for (const auto& part : *packaged.of(std::string(word))) {
          if (rest.rfind(part, 0) == 0) {
            rest = rest.substr(std::min(rest.size(), part.size() + 1));
            found = true;
            break;
          }
        }
        EXPECT_TRUE(found) << joined << ": " << phones;
      }
      EXPECT_EQ(rest, "") << joined << ": " << phones;
    }
  }
}

}  // namespace
}  // namespace velmora::sphinx
