#include "speech/pocketsphinx/cepstral_prior.h"

#include <gtest/gtest.h>

namespace velmora::sphinx {
namespace {

// All are multiples of 1/8, which floats hold exactly, so the round trips can be compared for
// equality.
const std::vector<float> kMean = {41.5f,  -5.25f, -0.125f, 5.0f,  2.5f,  -4.0f, -1.375f,
                                  -1.75f, -5.0f,  -2.0f,   -6.5f, -1.5f, 1.25f};

std::string line(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : " ") + v;
  return out + "\n";
}

// One file per model version and input; each reads back what was kept.
TEST(CepstralPrior, KeptPerModelAndInput) {
  KeptFiles kept = KeptFiles::fromEnvironment();
  CepstralPrior headset(kept, "0123456789abcdef", "pulse:usb-headset");
  ASSERT_TRUE(headset.store(kMean));
  EXPECT_EQ(headset.load(kMean.size()), kMean);
  // Asking for 12 values when 13 are kept gives none, not the first 12.
  EXPECT_EQ(headset.load(kMean.size() - 1), std::nullopt);
  EXPECT_EQ(CepstralPrior(kept, "0123456789abcdef", "pulse:laptop").load(13), std::nullopt);
  EXPECT_EQ(CepstralPrior(kept, "fedcba9876543210", "pulse:usb-headset").load(13), std::nullopt);
}

TEST(CepstralPrior, MalformedMeansReadAsNone) {
  std::vector<std::string> good(13, "1.5");
  // Spoils one value of a good line, so that each case has a single fault.
  auto with = [&](size_t at, std::string value) {
    auto values = good;
    values[at] = std::move(value);
    return line(values);
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no_line_feed", line(good).substr(0, line(good).size() - 1)},
      {"too_few", line(std::vector<std::string>(12, "1.5"))},
      {"too_many", line(std::vector<std::string>(14, "1.5"))},
      {"not_a_number", with(3, "x")},
      {"nan", with(0, "nan")},
      {"infinite", with(5, "inf")},
      {"out_of_range", with(0, "1e9")},
      {"trailing_text", with(12, "1.5x")},
      {"extra_line", line(good) + "1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CepstralPrior::parse(c.text, 13), std::nullopt) << c.name;
  EXPECT_EQ(CepstralPrior::parse(line(good), 13), std::vector<float>(13, 1.5f));
  EXPECT_EQ(CepstralPrior::parse(CepstralPrior::format(kMean), 13), kMean);
}

}  // namespace
}  // namespace velmora::sphinx
