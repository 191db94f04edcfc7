#include "speech/pocketsphinx/voice_lookahead.h"

#include <gtest/gtest.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>

#include "speech/pocketsphinx/model_locator.h"
#include "speech/pocketsphinx/sphinx_stream.h"
#include "support/audio_files.h"

namespace velmora::sphinx {
namespace {

std::unique_ptr<Decoder> packagedDecoder() {
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  return Decoder::create({model.acousticModel, model.dictionary, model.languageModel});
}

// The first `count` librivox recordings (16 kHz), each followed by a
// second of quiet hiss: utterances, and pauses that end them.
std::vector<int16_t> recordingsWithGaps(size_t count) {
  std::vector<int16_t> pcm;
  uint32_t noise = 1;
  auto paths = testing::librivoxRecordings();
  paths.resize(std::min(count, paths.size()));
  for (const auto& path : paths) {
    for (const auto& buffer : testing::loadBuffers(path)) {
      for (float sample : buffer.samples) {
        pcm.push_back(
            static_cast<int16_t>(std::clamp(std::lround(sample * 32767.0f), -32768L, 32767L)));
      }
    }
    for (int i = 0; i < kSpeechSampleRate; ++i) {
      noise = noise * 1664525u + 1013904223u;
      pcm.push_back(static_cast<int16_t>(static_cast<int>(noise >> 24) % 31 - 15));
    }
  }
  return pcm;
}

// Fed the same 20 ms steps, the lookahead's voice detector decides as the
// decoder's does at every step, across utterance ends.
TEST(VoiceLookahead, DecidesAsTheDecoderDoesAtEveryStep) {
  const std::vector<int16_t> pcm = recordingsWithGaps(5);
  SphinxStream live(packagedDecoder());
  VoiceLookahead lookahead(live.decoder().get());
  ASSERT_TRUE(lookahead.usable());
  SphinxStream::Listener listener{nullptr, [](const std::string&) {}};
  size_t steps = 0, speech = 0, ends = 0;
  for (size_t at = 0; at < pcm.size(); at += 320) {
    auto step = std::span(pcm).subspan(at, std::min<size_t>(320, pcm.size() - at));
    ASSERT_EQ(live.decodeToUtteranceEnd(step, listener), step.size()) << at;
    const bool decoderHears = ps_get_in_speech(live.decoder().get()) != 0;
    ASSERT_EQ(lookahead.hear(step), decoderHears) << "at sample " << at;
    ++steps;
    speech += decoderHears;
    if (live.over()) {
      ++ends;
      lookahead.restart();
      ASSERT_TRUE(live.endUtterance(listener));
    }
  }
  // The fixture has speech, silence, and utterances that end.
  EXPECT_GT(speech, 0u);
  EXPECT_LT(speech, steps);
  EXPECT_GE(ends, 5u);
}

// After an utterance the voice detector ended, the lookahead tells
// whether another starts in the rest of the audio, as the decoder then
// finds; it does so once.
TEST(VoiceLookahead, TellsWhetherAnotherUtteranceFollows) {
  const std::vector<int16_t> pcm = recordingsWithGaps(2);
  SphinxStream::Listener listener{nullptr, [](const std::string&) {}};
  // How many utterances the decoder finds, and where each ends.
  std::vector<size_t> ends;
  {
    SphinxStream live(packagedDecoder());
    for (size_t at = 0; at < pcm.size();) {
      at += *live.decodeToUtteranceEnd(std::span(pcm).subspan(at), listener);
      if (!live.over()) continue;
      ends.push_back(at);
      ASSERT_TRUE(live.endUtterance(listener));
    }
  }
  ASSERT_GE(ends.size(), 2u);
  for (size_t asked : {size_t{0}, ends.size() - 1}) {
    SphinxStream live(packagedDecoder());
    size_t at = 0;
    for (size_t end = 0; end <= asked; ++end) {
      at += *live.decodeToUtteranceEnd(std::span(pcm).subspan(at), listener);
      ASSERT_TRUE(live.over());
      ASSERT_EQ(at, ends[end]);
      if (end < asked) {
        ASSERT_TRUE(live.endUtterance(listener));
      }
    }
    const bool last = asked == ends.size() - 1;
    EXPECT_EQ(live.speechAfterUtterance(std::span(pcm).subspan(at)), !last) << asked;
    // Once ahead of the decoder, it no longer vouches for silence.
    EXPECT_TRUE(live.speechAfterUtterance({})) << asked;
  }
}

}  // namespace
}  // namespace velmora::sphinx
