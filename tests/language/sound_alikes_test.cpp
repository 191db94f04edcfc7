#include "language/sound_alikes.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// What a recognizer that did not know the listed words wrote, and what
// the user should read: a run of words that sounds like a listed word
// becomes it, and nothing else changes.
TEST(SoundAlikes, RunsThatSoundLikeAListedWordAreWrittenAsListed) {
  const WordList list = readWordList(
      "nginx = engine x\n"
      "kubectl = cube control\n"
      "Kubernetes = [K UW B ER N EH T IY Z]\n"
      "Zendesk\n"
      "Hermite\n"
      "Fundy\n"
      "Jo\n");
  ASSERT_TRUE(list.problems.empty());
  const SoundAlikes sounds(list.words);
  const struct {
    const char* heard;
    const char* written;
  } cases[] = {
      // How the user said it is said, as the recognizer wrote it.
      {"Put engine X in front of the cache.", "Put nginx in front of the cache."},
      {"Put engine x a little in front.", "Put nginx a little in front."},
      // Nearly: one phone of ten is missing.
      {"Use Q-Control and Wireshark.", "Use kubectl and Wireshark."},
      {"We run Cooper Netties here.", "We run Kubernetes here."},
      // A spelling the recognizer made up for a name, a vowel apart.
      {"Open the Zendisk case.", "Open the Zendesk case."},
      {"Open the Zen desk case.", "Open the Zendesk case."},
      // Left alone: ordinary words that sound like a name the user did not
      // say how to say, a day one phone from a listed name, a word already
      // as listed, a run across a comma, a listed word too short to tell.
      {"He might come, he might not.", "He might come, he might not."},
      {"Out on Monday and Tuesday.", "Out on Monday and Tuesday."},
      {"The nginx logs are full.", "The nginx logs are full."},
      {"It is an engine, X said.", "It is an engine, X said."},
      {"Ask Joe about it.", "Ask Joe about it."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sounds.respell(c.heard), c.written) << c.heard;
}

TEST(SoundAlikes, NoListedWordsChangeNothing) {
  const SoundAlikes none({});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.respell("Use Q-Control and Wireshark."), "Use Q-Control and Wireshark.");
}

}  // namespace
}  // namespace velmora
