#include "audio/speech_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

constexpr int kRate = 16000;

// `seconds` of steady noise of `noise` peak, with a loud tone from
// `toneFrom` to `toneTo` seconds.
std::vector<int16_t> toneOverNoise(double seconds, int noise, double toneFrom, double toneTo) {
  std::vector<int16_t> pcm(static_cast<size_t>(seconds * kRate));
  uint32_t state = 7;
  for (size_t i = 0; i < pcm.size(); ++i) {
    state = state * 1103515245u + 12345u;
    double sample =
        noise ? static_cast<double>(static_cast<int>((state >> 16) % (2 * noise + 1)) - noise) : 0;
    double t = static_cast<double>(i) / kRate;
    if (t >= toneFrom && t < toneTo) sample += 3000.0 * std::sin(2 * M_PI * 440.0 * t);
    pcm[i] = static_cast<int16_t>(sample);
  }
  return pcm;
}

double energy(const std::vector<int16_t>& pcm, double from, double to) {
  double sum = 0;
  for (auto i = static_cast<size_t>(from * kRate); i < static_cast<size_t>(to * kRate); ++i) {
    sum += static_cast<double>(pcm[i]) * pcm[i];
  }
  return sum / ((to - from) * kRate);
}

// Fed in chunks of any size; what comes out, the flush included.
std::vector<int16_t> run(const std::vector<int16_t>& in) {
  SpeechFrontEnd frontEnd;
  std::vector<int16_t> out;
  const size_t sizes[] = {1, 159, 161, 1000, 37};
  for (size_t at = 0, turn = 0; at < in.size(); ++turn) {
    size_t size = std::min(sizes[turn % 5], in.size() - at);
    std::vector<int16_t> chunk(in.begin() + at, in.begin() + at + size);
    at += size;
    frontEnd.process(chunk);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  std::vector<int16_t> rest;
  frontEnd.flush(rest);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Speech over steady noise is cleaned from the first sample; clean input,
// or silence, passes untouched. Every sample in is one sample out.
TEST(SpeechFrontEnd, CleansNoisyInputAndLeavesCleanInputAlone) {
  struct Case {
    const char* name;
    int noise;
    double toneFrom, toneTo;
    bool cleaned;
  };
  const Case cases[] = {
      {"tone_over_noise", 1000, 0.5, 1.5, true},
      {"noise_before_anyone_speaks", 1000, 2.5, 3.5, true},
      {"tone_over_quiet", 10, 0.5, 1.5, false},
      {"tone_over_digital_silence", 0, 0.5, 1.5, false},
      {"short_tone_over_noise", 1000, 0.1, 0.5, true},
  };
  for (const auto& c : cases) {
    const double seconds = c.toneTo + 0.5;
    const std::vector<int16_t> in = toneOverNoise(seconds, c.noise, c.toneFrom, c.toneTo);
    const std::vector<int16_t> out = run(in);
    ASSERT_EQ(out.size(), in.size()) << c.name;
    if (!c.cleaned) {
      EXPECT_EQ(out, in) << c.name;
      continue;
    }
    auto toneOverRest = [&](const std::vector<int16_t>& pcm) {
      return energy(pcm, c.toneFrom + 0.05, c.toneTo - 0.05) /
             energy(pcm, c.toneTo + 0.05, seconds);
    };
    EXPECT_GT(10 * std::log10(toneOverRest(out) / toneOverRest(in)), 3.0) << c.name;
  }
}

// Input that is clearly clean is let through after a second, or as soon
// after it as speech shows; noisy input, and input near the line between
// the two, waits the full two seconds. All that was held goes out then.
TEST(SpeechFrontEnd, DecidesEarlyOnlyOnClearlyCleanInput) {
  struct Case {
    const char* name;
    int noise;
    double toneFrom;
    double earliest, latest;  // seconds heard when it decides
    bool on;
  };
  const Case cases[] = {
      {"clean_from_the_start", 10, 0.2, 1.0, 1.0, false},
      {"clean_speech_after_a_second", 10, 1.2, 1.25, 1.5, false},
      {"near_the_line", 80, 0.2, 2.0, 2.0, false},
      {"noisy", 1000, 0.2, 2.0, 2.0, true},
  };
  constexpr size_t kTen = kRate / 100;
  for (const auto& c : cases) {
    const std::vector<int16_t> in = toneOverNoise(3.0, c.noise, c.toneFrom, 3.0);
    SpeechFrontEnd frontEnd;
    size_t out = 0;
    double decidedAt = -1;
    for (size_t at = 0; at < in.size() && decidedAt < 0; at += kTen) {
      std::vector<int16_t> chunk(in.begin() + at, in.begin() + at + kTen);
      frontEnd.process(chunk);
      out += chunk.size();
      if (frontEnd.on()) decidedAt = static_cast<double>(at + kTen) / kRate;
    }
    EXPECT_GE(decidedAt, c.earliest - 1e-9) << c.name;
    EXPECT_LE(decidedAt, c.latest + 1e-9) << c.name;
    EXPECT_EQ(frontEnd.on(), std::optional(c.on)) << c.name;
    EXPECT_EQ(static_cast<double>(out) / kRate, decidedAt) << c.name;
  }
}

}  // namespace
}  // namespace velmora
