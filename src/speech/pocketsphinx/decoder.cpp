#include "speech/pocketsphinx/decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace velmora {
namespace {

cmn_t* cmnOf(ps_decoder_t* decoder) { return ps_get_feat(decoder)->cmn_struct; }

// The library's own window: past this many frames it halves the weight of
// what it has heard.
constexpr int32 kWindowHighWater = CMN_WIN_HWM;

}  // namespace

void silenceSpeechLibrary() {
  static std::once_flag silenced;
  std::call_once(silenced, [] { err_set_logfp(nullptr); });
}

std::unique_ptr<Decoder> Decoder::create(const DecoderSetup& setup) {
  // ps_init may reopen the library's log: decoders are made one at a time.
  static std::mutex making;
  std::lock_guard lock(making);
  silenceSpeechLibrary();
  // The library's defaults, its second pass at the end of each utterance
  // included: without it decoding took 10-20% less CPU, but the dictation
  // sets made up to 19 more errors in 365 words (noisy: 30.7% -> 35.9%).
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", setup.acousticModel.c_str(),
                                 "-dict", setup.dictionary.c_str(), nullptr);
  if (!config) return nullptr;
  const bool mixed = setup.languageModel && !setup.mixedIn.empty();
  if (setup.languageModel && !mixed) cmd_ln_set_str_r(config, "-lm", setup.languageModel->c_str());
  ps_decoder_t* made = ps_init(config);
  cmd_ln_free_r(config);
  if (!made) return nullptr;
  std::unique_ptr<Decoder> decoder(new Decoder(made));
  if (mixed && !decoder->searchMixed(*setup.languageModel, setup.mixedIn)) return nullptr;
  return decoder;
}

bool Decoder::searchMixed(const std::string& main, const std::vector<MixedModel>& others) {
  // Made without a search: the mixed model is its only one, rather than a
  // second beside the main model's.
  cmd_ln_t* config = ps_get_config(decoder_);
  logmath_t* logmath = ps_get_logmath(decoder_);
  std::vector<ngram_model_t*> models;
  std::vector<std::string> names{"main"};
  std::vector<float32> weights{1.0f};
  auto release = [&] {
    for (ngram_model_t* model : models) ngram_model_free(model);
  };
  models.push_back(ngram_model_read(config, main.c_str(), NGRAM_AUTO, logmath));
  for (const auto& other : others) {
    models.push_back(ngram_model_read(config, other.path.c_str(), NGRAM_AUTO, logmath));
    names.push_back(other.name);
    weights.push_back(other.weight);
    weights[0] -= other.weight;
  }
  if (std::find(models.begin(), models.end(), nullptr) != models.end() || weights[0] <= 0) {
    release();
    return false;
  }
  std::vector<char*> nameList;
  nameList.reserve(names.size());
  for (auto& name : names) nameList.push_back(name.data());
  // The set takes the models over.
  ngram_model_t* set = ngram_model_set_init(config, models.data(), nameList.data(), weights.data(),
                                            static_cast<int32>(models.size()));
  if (!set) {
    release();
    return false;
  }
  bool ready = ps_set_lm(decoder_, "main", set) == 0 && ps_set_search(decoder_, "main") == 0;
  ngram_model_free(set);  // the search holds its own reference
  mixed_ = ready;
  return ready;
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
  // whole dictionary, and a mixed model is a set inside that one: the
  // first model inside, the main one, knows only its own words. (A model
  // that is no set cannot be asked whether it is one.)
  for (int depth = mixed_ ? 2 : 1; depth > 0; --depth) {
    ngram_model_set_iter_t* inside = ngram_model_set_iter(lm);
    if (!inside) break;
    const char* name = nullptr;
    ngram_model_t* model = ngram_model_set_iter_model(inside, &name);
    ngram_model_set_iter_free(inside);
    if (!model) break;
    lm = model;
  }
  const int32 count = static_cast<int32>(ngram_model_get_counts(lm)[0]);
  for (int32 wid = 0; wid < count; ++wid) {
    if (const char* word = ngram_word(lm, wid)) words.emplace(word);
  }
  return words;
}

}  // namespace velmora
