#include "speech/speech_only.h"

#include <gtest/gtest.h>

#include "support/made_sounds.h"

namespace velmora {
namespace {

using testing::Made;

// An engine that takes every sound for a word: a hypothesis at every step,
// and the word as the utterance ends.
class HearsWordsInAnything final : public UtteranceDecoder {
 public:
  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override {
    heard_ = true;
    if (listener.hypothesis) listener.hypothesis("word");
    return pcm.size();
  }
  bool over() const override { return false; }
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override {
    return finish(listener, heard, cancel);
  }
  bool speechAfterUtterance(std::span<const int16_t> /*rest*/) override { return false; }
  bool restart() override { return true; }
  void startOn(bool /*denoised*/) override {}
  bool finish(const Listener& listener, std::span<const int16_t> /*heard*/,
              std::stop_token /*cancel*/) override {
    listener.utteranceEnd(std::exchange(heard_, false) ? "word" : "");
    return true;
  }
  std::optional<std::string> openWords() const override {
    return heard_ ? std::optional<std::string>("word") : std::nullopt;
  }
  Lesson lesson() const override { return {}; }

 private:
  bool heard_ = false;
};

// Around such an engine, a sound keeps its words only when it is speech:
// voiced long enough, a sixth of its loud steps at least, and not at one
// pitch; a hypothesis shows once a quarter of a second is voiced, the one
// held back first.
TEST(SpeechOnly, KeepsTheWordsOfSpeechAlone) {
  struct Case {
    const char* what;
    std::vector<testing::MadeRun> runs;
    bool kept;
    bool shown;  // any hypothesis
  };
  const Case cases[] = {
      {"a phrase", {{1.0, Made::quiet}, {0.8, Made::voice}, {0.3, Made::quiet}}, true, true},
      {"a short word", {{1.0, Made::quiet}, {0.2, Made::voice}, {0.3, Made::quiet}}, true, false},
      {"a blip", {{1.0, Made::quiet}, {0.12, Made::voice}, {0.3, Made::quiet}}, false, false},
      {"a held note", {{1.0, Made::quiet}, {1.0, Made::note}, {0.3, Made::quiet}}, false, false},
      {"a fan", {{1.0, Made::quiet}, {2.0, Made::noise}}, false, false},
      // A keystroke voiced here and there among many loud ones.
      {"typing",
       {{1.0, Made::quiet},
        {0.6, Made::noise},
        {0.04, Made::voice},
        {0.6, Made::noise},
        {0.04, Made::voice},
        {0.6, Made::noise},
        {0.04, Made::voice},
        {0.6, Made::noise},
        {0.04, Made::voice},
        {0.6, Made::noise}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SpeechOnly engine(std::make_unique<HearsWordsInAnything>());
    std::vector<std::string> shown, ended;
    UtteranceDecoder::Listener listener;
    listener.hypothesis = [&](const std::string& h) { shown.push_back(h); };
    listener.utteranceEnd = [&](const std::string& w) { ended.push_back(w); };
    const std::vector<int16_t> pcm = testing::madeSound(c.runs);
    for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
      const auto step = std::span(pcm).subspan(at, std::min(kStepSamples, pcm.size() - at));
      ASSERT_TRUE(engine.decodeToUtteranceEnd(step, listener)) << c.what;
    }
    EXPECT_EQ(engine.openWords(), c.kept ? "word" : "") << c.what;
    ASSERT_TRUE(engine.finish(listener, {}, {})) << c.what;
    EXPECT_EQ(ended, std::vector<std::string>{c.kept ? "word" : ""}) << c.what;
    EXPECT_EQ(!shown.empty(), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace velmora
