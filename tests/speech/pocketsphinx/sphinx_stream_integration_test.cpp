#include "speech/pocketsphinx/sphinx_stream.h"

#include <gtest/gtest.h>

#include "speech/pocketsphinx/model_locator.h"
#include "support/audio_files.h"
#include "support/pulse_server.h"

namespace velmora::sphinx {
namespace {

struct Heard {
  std::vector<std::string> hypotheses;
  std::vector<std::string> utterances;

  SphinxStream::Listener listener() {
    return {[this](const std::string& h) { hypotheses.push_back(h); },
            [this](const std::string& words) { utterances.push_back(words); }};
  }
  std::string words() const {
    std::string out;
    for (const auto& u : utterances) out += (out.empty() || u.empty() ? "" : " ") + u;
    return out;
  }
};

std::unique_ptr<Decoder> packagedDecoder() {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  return Decoder::create({model.acousticModel, model.dictionary, model.languageModel});
}

// However the audio is cut, the decoder hears the same utterances; each
// hypothesis differs from the one before; the utterance still open at the
// end is reported by finish().
TEST(SphinxStream, SameWordsWhateverThePieces) {
  const std::vector<int16_t> pcm = testing::readRaw(testing::kGoForward);
  for (size_t piece : {size_t{7}, size_t{320}, size_t{16000}, pcm.size()}) {
    SphinxStream live(packagedDecoder());
    Heard heard;
    for (size_t at = 0; at < pcm.size(); at += piece) {
      auto part = std::span(pcm).subspan(at, std::min(piece, pcm.size() - at));
      ASSERT_TRUE(live.decode(part, heard.listener())) << piece;
    }
    ASSERT_TRUE(live.finish(heard.listener())) << piece;
    EXPECT_EQ(heard.words(), "go forward ten meters") << piece;
    ASSERT_FALSE(heard.hypotheses.empty()) << piece;
    for (size_t i = 1; i < heard.hypotheses.size(); ++i) {
      EXPECT_NE(heard.hypotheses[i], heard.hypotheses[i - 1]) << piece;
    }
    EXPECT_GT(live.speechSeconds(), 1.0) << piece;
    EXPECT_LT(live.speechSeconds(), 3.0) << piece;
  }
}

// Silence alone opens no utterance; ending it reports nothing.
TEST(SphinxStream, SilenceIsNoUtterance) {
  SphinxStream live(packagedDecoder());
  Heard heard;
  std::vector<int16_t> silence(kSpeechSampleRate, 0);
  ASSERT_TRUE(live.decode(silence, heard.listener()));
  ASSERT_TRUE(live.finish(heard.listener()));
  EXPECT_TRUE(heard.utterances.empty());
  EXPECT_EQ(live.speechSeconds(), 0);
}

}  // namespace
}  // namespace velmora::sphinx
