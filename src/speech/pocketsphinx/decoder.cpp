#include "speech/pocketsphinx/decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace velmora::sphinx {
namespace {

cmn_t* cmnOf(ps_decoder_t* decoder) { return ps_get_feat(decoder)->cmn_struct; }

// The library's own window: past this many frames it halves the weight of
// what it has heard.
constexpr int32 kWindowHighWater = CMN_WIN_HWM;

// The class that makes the mixed-in models' words known to the general
// model: named for the sentence end, holding a spare member that takes all
// its probability (the library rescales a class whose members' sum is far
// from one).
constexpr const char* kClassTag = "</s>";
constexpr const char* kSpareMember = "<mixed-in>";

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
  // Two exceptions:
  // - At most 5,000 HMMs live per frame, not 30,000. Every evaluation set
  //   kept its words, for 7-16% fewer instructions (librivox, clean and
  //   noisy dictation); at 3,000 every set lost some (noisy: 29.9% ->
  //   33.2%).
  // - The second pass looks for a word's successors within 10 frames of
  //   where the first pass ended it, not 25. In noise the first pass ends
  //   many words everywhere, and the pass, which holds up the decoding of
  //   what follows, took 30% less CPU; noisy dictation made 100 errors in
  //   365 words instead of 109, librivox in white noise 33 in 71 instead
  //   of 39, clean dictation 22 instead of 20, and clean librivox kept its
  //   words. At 5 frames clean dictation made 25.
  // Other settings tried cost words or saved nothing. Narrower beams (-beam
  // and -pbeam 1e-44: noisy dictation 141 errors instead of 100, clean 53
  // instead of 22), -lpbeam 1e-35, fewer Gaussians (-topn 2) or senones
  // scored every other frame (-ds 2) lost words in noise; -maxwpf 10 never
  // bound; -lw 6 gained three words on clean dictation and lost seven in
  // brown noise.
  cmd_ln_t* config =
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", setup.acousticModel.c_str(), "-dict",
                  setup.dictionary.c_str(), "-maxhmmpf", "5000", "-fwdflatsfwin", "10", nullptr);
  if (!config) return nullptr;
  if (setup.partialsOnly) {
    // Words shown while an utterance is spoken come from the first pass
    // alone: the second pass and the lattice search, which revise them
    // at the utterance's end, are not run, and at most 3,000 HMMs live
    // per frame. Decoding took 40% less CPU (0.28 -> 0.17 s per second
    // of librivox and dictation, clean and in noise, taken together);
    // the words before an utterance's end kept theirs on librivox and
    // clean dictation, and noisy dictation made 46.8% errors instead
    // of 44.9%. At 2,000 HMMs, librivox in noise went from 54.9% to 59.2%.
    cmd_ln_set_boolean_r(config, "-fwdflat", FALSE);
    cmd_ln_set_boolean_r(config, "-bestpath", FALSE);
    cmd_ln_set_int_r(config, "-maxhmmpf", 3000);
  }
  const bool mixed = setup.languageModel && !setup.mixedIn.empty();
  if (setup.languageModel && !mixed) cmd_ln_set_str_r(config, "-lm", setup.languageModel->c_str());
  ps_decoder_t* made = ps_init(config);
  cmd_ln_free_r(config);
  if (!made) return nullptr;
  std::unique_ptr<Decoder> decoder(new Decoder(made));
  if (mixed && !decoder->searchMixed(*setup.languageModel, setup.mixedIn)) return nullptr;
  return decoder;
}

bool Decoder::knowTheirWords(const std::vector<ngram_model_t*>& models) const {
  // The search's tree takes in only the words that the general model knows
  // when the search is built, so a word that only a model mixed in knows
  // (a command, a listed word) joins the general model as a member of the
  // sentence end's class, at probability zero: mixed, it scores as before,
  // and as a history it is no history, since no n-gram follows the
  // sentence end. (Added as a word of its own, its number would lie past
  // those that the library's trie can search, which crashes it once the
  // word is a history.)
  ngram_model_t* general = models.front();
  if (ngram_wid(general, kClassTag) == ngram_unknown_wid(general)) return false;
  std::set<std::string> theirs;
  for (size_t i = 1; i < models.size(); ++i) {
    const int32 count = static_cast<int32>(ngram_model_get_counts(models[i])[0]);
    for (int32 wid = 0; wid < count; ++wid) {
      const char* word = ngram_word(models[i], wid);
      if (!word || ngram_wid(general, word) != ngram_unknown_wid(general)) continue;
      if (canSay(word)) theirs.insert(word);
    }
  }
  theirs.erase(kSpareMember);  // a listed word could be spelt so
  if (theirs.empty()) return true;
  std::vector<std::string> members{kSpareMember};
  members.insert(members.end(), theirs.begin(), theirs.end());
  std::vector<char*> words;
  words.reserve(members.size());
  for (auto& member : members) words.push_back(member.data());
  std::vector<float32> weights(members.size(), 0.0f);
  weights.front() = 1.0f;  // the spare member's
  return ngram_model_add_class(general, kClassTag, 1.0f, words.data(), weights.data(),
                               static_cast<int32>(words.size())) >= 0;
}

bool Decoder::searchMixed(const std::string& main, const std::vector<MixedModel>& others) {
  // The search wraps its model in a set of its own, and the others join
  // that set: a set of ours inside it merged the general model's whole
  // vocabulary once more, a sixth of the start.
  cmd_ln_t* config = ps_get_config(decoder_);
  logmath_t* logmath = ps_get_logmath(decoder_);
  std::vector<ngram_model_t*> models;
  auto release = [&] {
    for (ngram_model_t* model : models) ngram_model_free(model);
  };
  float32 mainWeight = 1.0f;
  models.push_back(ngram_model_read(config, main.c_str(), NGRAM_AUTO, logmath));
  for (const auto& other : others) {
    models.push_back(ngram_model_read(config, other.path.c_str(), NGRAM_AUTO, logmath));
    mainWeight -= other.weight;
  }
  if (std::find(models.begin(), models.end(), nullptr) != models.end() || mainWeight <= 0 ||
      !knowTheirWords(models)) {
    release();
    return false;
  }
  ngram_model_t* general = models.front();
  const bool searching = ps_set_lm(decoder_, "main", general) == 0;
  ngram_model_free(general);  // the search holds its own reference
  models.erase(models.begin());
  ngram_model_t* set = searching ? ps_get_lm(decoder_, "main") : nullptr;
  ngram_model_set_iter_t* first = set ? ngram_model_set_iter(set) : nullptr;
  if (!first) {
    release();
    return false;
  }
  const char* mainName = nullptr;
  ngram_model_set_iter_model(first, &mainName);
  std::vector<std::string> names{mainName ? mainName : ""};
  ngram_model_set_iter_free(first);
  std::vector<float32> weights{mainWeight};
  for (size_t i = 0; i < models.size(); ++i) {
    // The set takes the model over; the shares are set below.
    ngram_model_set_add(set, models[i], others[i].name.c_str(), others[i].weight, TRUE);
    names.push_back(others[i].name);
    weights.push_back(others[i].weight);
  }
  std::vector<const char*> nameList;
  nameList.reserve(names.size());
  for (const auto& name : names) nameList.push_back(name.c_str());
  return ngram_model_set_interp(set, nameList.data(), weights.data()) &&
         ps_set_search(decoder_, "main") == 0;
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

bool Decoder::canSay(const std::string& word) const {
  char* phones = ps_lookup_word(decoder_, word.c_str());
  std::free(phones);
  return phones != nullptr;
}

bool Decoder::canSayAWord() const {
  for (const std::string& word : languageModelWords()) {
    if (word != "<s>" && word != "</s>" && canSay(word)) return true;
  }
  return false;
}

std::unordered_set<std::string> Decoder::languageModelWords() const {
  std::unordered_set<std::string> words;
  ngram_model_t* lm = ps_get_lm(decoder_, ps_get_search(decoder_));
  if (!lm) return words;
  // The search wraps its model in a set whose vocabulary takes in the
  // whole dictionary, with any models mixed in beside it: the first model
  // inside, the main one, counts only its own words.
  if (ngram_model_set_iter_t* inside = ngram_model_set_iter(lm)) {
    const char* name = nullptr;
    ngram_model_t* model = ngram_model_set_iter_model(inside, &name);
    ngram_model_set_iter_free(inside);
    if (model) lm = model;
  }
  const int32 count = static_cast<int32>(ngram_model_get_counts(lm)[0]);
  for (int32 wid = 0; wid < count; ++wid) {
    if (const char* word = ngram_word(lm, wid)) words.emplace(word);
  }
  return words;
}

}  // namespace velmora::sphinx
