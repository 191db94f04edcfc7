#include "speech/pocketsphinx/decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <cstdlib>
#include <mutex>

namespace velmora {
namespace {

cmn_t* cmnOf(ps_decoder_t* decoder) { return ps_get_feat(decoder)->cmn_struct; }

// The library's own window: past this many frames it halves the weight of
// what it has heard.
constexpr int32 kWindowHighWater = CMN_WIN_HWM;

}  // namespace

std::unique_ptr<Decoder> Decoder::create(const DecoderSetup& setup) {
  // The library's log is process-wide state that ps_init may reopen: it is
  // switched off once, and decoders are made one at a time.
  static std::mutex making;
  static std::once_flag silenced;
  std::lock_guard lock(making);
  std::call_once(silenced, [] { err_set_logfp(nullptr); });
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", setup.acousticModel.c_str(),
                                 "-dict", setup.dictionary.c_str(), nullptr);
  if (!config) return nullptr;
  if (setup.languageModel) cmd_ln_set_str_r(config, "-lm", setup.languageModel->c_str());
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);
  if (!decoder) return nullptr;
  return std::unique_ptr<Decoder>(new Decoder(decoder));
}

Decoder::~Decoder() { ps_free(decoder_); }

size_t Decoder::cepstralSize() const { return static_cast<size_t>(cmnOf(decoder_)->veclen); }

std::vector<float> Decoder::cepstralMean() const {
  cmn_t* cmn = cmnOf(decoder_);
  std::vector<mfcc_t> mean(static_cast<size_t>(cmn->veclen));
  cmn_live_get(cmn, mean.data());
  return std::vector<float>(mean.begin(), mean.end());
}

void Decoder::setCepstralMean(std::span<const float> mean, int weightFrames) {
  cmn_t* cmn = cmnOf(decoder_);
  if (mean.size() != static_cast<size_t>(cmn->veclen) || weightFrames <= 0) return;
  for (int32 i = 0; i < cmn->veclen; ++i) {
    cmn->cmn_mean[i] = mean[static_cast<size_t>(i)];
    cmn->sum[i] = mean[static_cast<size_t>(i)] * static_cast<mfcc_t>(weightFrames);
  }
  cmn->nframe = weightFrames;
}

void Decoder::updateCepstralMean() {
  cmn_t* cmn = cmnOf(decoder_);
  // Past the window the library would also shrink the weight; it does that
  // itself at the end of the utterance.
  if (cmn->nframe > 0 && cmn->nframe < kWindowHighWater) cmn_live_update(cmn);
}

bool Decoder::canSayAWord() const {
  for (const std::string& word : languageModelWords()) {
    if (word == "<s>" || word == "</s>") continue;
    if (char* phones = ps_lookup_word(decoder_, word.c_str())) {
      std::free(phones);
      return true;
    }
  }
  return false;
}

std::unordered_set<std::string> Decoder::languageModelWords() const {
  std::unordered_set<std::string> words;
  ngram_model_t* lm = ps_get_lm(decoder_, ps_get_search(decoder_));
  if (!lm) return words;
  // The search wraps its model in a set whose vocabulary takes in the
  // whole dictionary; the model inside knows only its own words.
  if (ngram_model_set_iter_t* inside = ngram_model_set_iter(lm)) {
    const char* name = nullptr;
    if (ngram_model_t* model = ngram_model_set_iter_model(inside, &name)) lm = model;
    ngram_model_set_iter_free(inside);
  }
  const int32 count = static_cast<int32>(ngram_model_get_counts(lm)[0]);
  for (int32 wid = 0; wid < count; ++wid) {
    if (const char* word = ngram_word(lm, wid)) words.emplace(word);
  }
  return words;
}

}  // namespace velmora
