#include "speech/read_at_pauses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "fakes/fake_engine.h"
#include "speech/utterance_recorder.h"
#include "support/made_sounds.h"

namespace velmora {
namespace {

// A reader that says which reading it is and keeps what it was given.
// Early readings call it from threads of their own.
class CountingReader final : public UtteranceReader {
 public:
  struct Given {
    size_t samples;
    size_t firstLoud;  // where the first loud sample is in them
    std::string context;
    std::string words;  // what it gave
    bool alone;         // told that nothing else was decoded meanwhile
  };
  std::vector<Given> given;
  std::vector<bool> aloneTold;  // what alone() was told, in turn
  bool fails = false;
  std::mutex mutex;

  void alone(bool now) override {
    std::lock_guard lock(mutex);
    aloneTold.push_back(now);
  }

  std::optional<std::string> read(std::span<const int16_t> utterance, const std::string& context,
                                  std::stop_token /*cancel*/) override {
    std::lock_guard lock(mutex);
    if (fails) return std::nullopt;
    size_t loud = 0;
    while (loud < utterance.size() && std::abs(utterance[loud]) < 1000) ++loud;
    const std::string words = "Reading " + std::to_string(given.size() + 1) + ".";
    given.push_back(
        {utterance.size(), loud, context, words, !aloneTold.empty() && aloneTold.back()});
    return " " + words + " ";
  }
};

using testing::Made;
using Sound = testing::MadeRun;
std::vector<int16_t> audio(const std::vector<Sound>& runs) { return testing::madeSound(runs); }

struct Heard {
  std::vector<std::string> hypotheses;
  std::vector<std::string> utterances;
  std::vector<size_t> shownBy;  // hypotheses shown by each utterance's end
  bool failed = false;

  // The hypotheses shown while the last utterance was spoken.
  size_t shownInLast() const {
    if (shownBy.empty()) return 0;
    return shownBy.back() - (shownBy.size() > 1 ? shownBy[shownBy.size() - 2] : 0);
  }
};

// Decodes `pcm` in 20 ms pieces as the pipeline does, the recorder keeping
// each utterance's audio, and ends the stream.
Heard decode(UtteranceRecorder& recorder, std::span<const int16_t> pcm) {
  Heard heard;
  UtteranceDecoder::Listener listener;
  listener.hypothesis = [&](const std::string& h) { heard.hypotheses.push_back(h); };
  listener.utteranceEnd = [&](const std::string& w) {
    heard.utterances.push_back(w);
    heard.shownBy.push_back(heard.hypotheses.size());
  };
  for (size_t at = 0; at < pcm.size();) {
    auto taken = recorder.decodeToUtteranceEnd(
        pcm.subspan(at, std::min(kStepSamples, pcm.size() - at)), listener);
    if (!taken) return Heard{{}, {}, {}, true};
    at += *taken;
    if (recorder.over() && !recorder.endUtterance(listener, {}, {})) return Heard{{}, {}, {}, true};
  }
  if (!recorder.finish(listener, {}, {})) return Heard{{}, {}, {}, true};
  return heard;
}

UtteranceRecorder withFastEngine(std::shared_ptr<UtteranceReader> reader) {
  return UtteranceRecorder(std::make_unique<ReadAtPauses>(
      newFakeDecoder(std::make_shared<FakeEngineGate>()), std::move(reader)));
}

// The fast engine's words show while each utterance is spoken; at its end
// the reading replaces them, read from a second before the speech, and
// each reading goes on from the words read before it.
TEST(ReadAtPauses, ShowsTheFastWordsThenReadsEachUtteranceWithWhatCameBefore) {
  auto reader = std::make_shared<CountingReader>();
  UtteranceRecorder engine = withFastEngine(reader);
  const auto pcm = audio({{2.0, Made::quiet},
                          {0.5, Made::voice},
                          {0.4, Made::quiet},
                          {0.3, Made::voice},
                          {0.4, Made::quiet}});
  const Heard heard = decode(engine, pcm);
  ASSERT_FALSE(heard.failed);
  EXPECT_EQ(heard.hypotheses.back(), "la la la");
  EXPECT_EQ(heard.utterances, (std::vector<std::string>{"Reading 1.", "Reading 2."}));
  ASSERT_EQ(reader->given.size(), 2u);
  // A tone starts at 0: its first loud sample is the next one.
  EXPECT_NEAR(reader->given[0].firstLoud, ReadAtPauses::kLeadIn, 2);
  EXPECT_EQ(reader->given[0].context, "");
  EXPECT_EQ(reader->given[1].context, "Reading 1.");
  // The second utterance follows the first by less than the lead-in: it
  // is read from where the first ended.
  EXPECT_LT(reader->given[1].firstLoud, ReadAtPauses::kLeadIn);
  EXPECT_GE(reader->given[1].samples - reader->given[1].firstLoud,
            static_cast<size_t>(0.3 * kSpeechSampleRate));
  // Each was read at its utterance's end, when nothing else is decoded
  // until its words come, and the reader was told so until they came.
  EXPECT_TRUE(reader->given[0].alone);
  EXPECT_TRUE(reader->given[1].alone);
  EXPECT_EQ(reader->aloneTold, (std::vector<bool>{true, false, true, false}));
}

// What the fast engine takes for an utterance is read only when it holds a
// tenth of a second louder than the room and voiced: a click, a breath or
// a note held is no words, even when the fast engine heard some; its
// words show once a fifth of a second is heard, and once words have been
// read, a tenth.
TEST(ReadAtPauses, OnlyAnUtteranceWithEnoughVoicedAudioIsReadOrShown) {
  const Sound silence{2.0, Made::quiet}, pause{0.6, Made::quiet}, word{0.4, Made::voice};
  struct Case {
    const char* what;
    std::vector<Sound> runs;
    size_t readings;
    bool shown;  // fast hypotheses of the last utterance
  };
  const Case cases[] = {
      {"a click", {silence, {0.02, Made::voice}, pause}, 0, false},
      {"a breath", {silence, {0.6, Made::noise}, pause}, 0, false},
      {"a short word", {silence, {0.12, Made::voice}, pause}, 1, false},
      {"a word", {silence, word, pause}, 1, true},
      {"a word just over a fifth of a second", {silence, {0.23, Made::voice}, pause}, 1, true},
      {"a held note", {silence, {0.8, Made::note}, pause}, 0, false},
      {"a short word after one read", {silence, word, pause, {0.12, Made::voice}, pause}, 2, true},
      {"a click after a word read", {silence, word, pause, {0.02, Made::voice}, pause}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto reader = std::make_shared<CountingReader>();
    UtteranceRecorder engine = withFastEngine(reader);
    const Heard heard = decode(engine, audio(c.runs));
    ASSERT_FALSE(heard.failed);
    EXPECT_EQ(reader->given.size(), c.readings);
    ASSERT_FALSE(heard.utterances.empty());
    EXPECT_EQ(heard.utterances.back().empty(), c.readings < heard.utterances.size());
    EXPECT_EQ(heard.shownInLast() > 0, c.shown);
  }
}

// Without a fast engine, the loudness against the room ends utterances,
// and nothing shows before their readings; a reader that fails fails the
// stream.
TEST(ReadAtPauses, WithoutAFastEngineThePausesEndTheUtterances) {
  auto reader = std::make_shared<CountingReader>();
  UtteranceRecorder engine(std::make_unique<ReadAtPauses>(nullptr, reader));
  const auto pcm = audio({{1.0, Made::quiet},
                          {0.5, Made::voice},
                          {1.0, Made::quiet},
                          {0.5, Made::voice},
                          {0.2, Made::quiet}});
  Heard heard = decode(engine, pcm);
  ASSERT_FALSE(heard.failed);
  EXPECT_TRUE(heard.hypotheses.empty());
  EXPECT_EQ(heard.utterances, (std::vector<std::string>{"Reading 1.", "Reading 2."}));
  EXPECT_FALSE(engine.openWords());

  UtteranceRecorder failing(std::make_unique<ReadAtPauses>(nullptr, reader));
  reader->fails = true;
  EXPECT_TRUE(decode(failing, pcm).failed);
}

// A pause starts the reading before the utterance ends; speech after it
// has the utterance read again, whole, and only that reading's words
// count.
TEST(ReadAtPauses, ReadsAtAPauseAndAgainWhenSpeechFollows) {
  auto reader = std::make_shared<CountingReader>();
  UtteranceRecorder engine(std::make_unique<ReadAtPauses>(nullptr, reader));
  const auto pcm = audio({{1.0, Made::quiet},
                          {0.5, Made::voice},
                          {0.4, Made::quiet},  // read early, from 0.3 s on
                          {0.3, Made::voice},  // which this cancels
                          {0.8, Made::quiet}});
  const Heard heard = decode(engine, pcm);
  ASSERT_FALSE(heard.failed);
  std::lock_guard lock(reader->mutex);
  // The cancelled reading may not have run yet: it is never waited for.
  ASSERT_GE(reader->given.size(), 1u);
  const auto whole =
      std::max_element(reader->given.begin(), reader->given.end(),
                       [](const auto& a, const auto& b) { return a.samples < b.samples; });
  // Both tones, from the lead-in before the first to the pause after the
  // second that started it.
  EXPECT_EQ(whole->samples,
            static_cast<size_t>(std::lround((1.0 + 0.5 + 0.4 + 0.3 + 0.3) * kSpeechSampleRate)));
  EXPECT_EQ(heard.utterances, std::vector<std::string>{whole->words});
}

// An utterance that has gone on for long ends at its next pause: what was
// read early there is its reading, kept, and the speech after it is read
// as the next utterance, after it.
TEST(ReadAtPauses, ALongUtteranceEndsAtItsNextPause) {
  auto reader = std::make_shared<CountingReader>();
  UtteranceRecorder engine(std::make_unique<ReadAtPauses>(nullptr, reader));
  // Syllables with short gaps, as speech goes on: a tone held for seconds
  // would become the room.
  std::vector<Sound> runs{{1.0, Made::quiet}};
  double longer = 0;
  while (longer * kSpeechSampleRate < static_cast<double>(ReadAtPauses::kCutAfter)) {
    runs.insert(runs.end(), {{0.4, Made::voice}, {0.1, Made::quiet}});
    longer += 0.5;
  }
  runs.back().seconds = 0.4;  // the pause that ends it
  runs.insert(runs.end(), {{0.5, Made::voice}, {0.8, Made::quiet}});
  const auto pcm = audio(runs);
  const Heard heard = decode(engine, pcm);
  ASSERT_FALSE(heard.failed);
  EXPECT_EQ(heard.utterances, (std::vector<std::string>{"Reading 1.", "Reading 2."}));
  std::lock_guard lock(reader->mutex);
  ASSERT_EQ(reader->given.size(), 2u);
  EXPECT_EQ(reader->given[0].samples,
            static_cast<size_t>(std::lround((1.0 + longer - 0.1 + 0.3) * kSpeechSampleRate)));
  EXPECT_EQ(reader->given[1].context, "Reading 1.");
}

}  // namespace
}  // namespace velmora
