// Decoders of the packaged model with a model of other words mixed in.
#include "speech/pocketsphinx/decoder.h"

#include <gtest/gtest.h>
#include <pocketsphinx.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "speech/pocketsphinx/model_locator.h"
#include "support/run_tool.h"

namespace velmora::sphinx {
namespace {

// A word that only the mixed-in model knows is searched, scores as that
// model's share says, and as a history leaves the general model's scores
// as no history does. (Added to the general model as a word of its own, it
// crashed the library once it was a history.)
TEST(Decoder, WordOnlyAMixedInModelKnows) {
  constexpr int kOthers = 20;
  constexpr const char* kPhones[] = {"K", "T", "P"};
  testing::TempDir dir;
  const std::string raw = dir / "laptop.raw";
  const std::string speak = "flite -voice rms -t 'please open velmora on my laptop' -o " +
                            dir / "laptop.wav" + " && sox " + dir / "laptop.wav" +
                            " -r 16000 -c 1 -b 16 -e signed -t raw " + raw + " pad 0.3 0.5";
  ASSERT_EQ(std::system(speak.c_str()), 0);
  // More words that only the mixed-in model knows, as with the commands:
  // numbered after the general model's, most are well past its last word.
  std::ofstream dictionary(dir / "dict");
  std::ofstream words(dir / "words.arpa");
  std::vector<std::string> mixedOnly{"velmora"};
  dictionary << "laptop L AE P T AA P\nmy M AY\nof AH V\non AA N\nopen OW P AH N\n"
                "please P L IY Z\nthe DH AH\nvelmora V EH L M AO R AH\n";
  words << "\\data\\\nngram 1=" << kOthers + 3 << "\n\n\\1-grams:\n-99 <s>\n-0.30103 </s>\n";
  for (int i = 0; i < kOthers; ++i) {
    dictionary << "zz" << char('a' + i) << "_command Z IY " << kPhones[i % 3] << "\n";
    words << "-3 zz" << char('a' + i) << "_command\n";
    mixedOnly.push_back("zz" + std::string(1, char('a' + i)) + "_command");
  }
  words << "-0.30103 velmora\n\n\\end\\\n";
  dictionary.close();
  words.close();
  auto model = *ModelLocator::fromEnvironment().find("en-US");
  auto decoder = Decoder::create({model.acousticModel,
                                  dir / "dict",
                                  model.languageModel,
                                  {{"words", dir / "words.arpa", 0.03f}}});
  ASSERT_TRUE(decoder);

  ps_decoder_t* ps = decoder->get();
  ngram_model_t* lm = ps_get_lm(ps, ps_get_search(ps));
  ASSERT_TRUE(lm);
  logmath_t* logmath = ps_get_logmath(ps);
  // Its share of the mixture times its probability in its own model.
  EXPECT_NEAR(ngram_probv(lm, "velmora", nullptr), logmath_log(logmath, 0.03 * 0.5), 2);
  for (const auto& before : mixedOnly) {
    for (const char* word : {"the", "of", "laptop"}) {
      EXPECT_EQ(ngram_probv(lm, word, before.c_str(), nullptr), ngram_probv(lm, word, nullptr))
          << before << " " << word;
      EXPECT_EQ(ngram_probv(lm, word, "open", before.c_str(), nullptr),
                ngram_probv(lm, word, "open", nullptr))
          << before << " " << word;
    }
  }

  std::ifstream in(raw, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<int16> samples(bytes.size() / sizeof(int16));
  std::copy_n(bytes.data(), samples.size() * sizeof(int16),
              reinterpret_cast<char*>(samples.data()));
  ASSERT_EQ(ps_start_utt(ps), 0);
  ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE);
  ASSERT_EQ(ps_end_utt(ps), 0);
  int32 score = 0;
  const char* heard = ps_get_hyp(ps, &score);
  ASSERT_TRUE(heard);
  EXPECT_EQ(std::string(heard), "please open velmora on my laptop");
}

}  // namespace
}  // namespace velmora::sphinx
