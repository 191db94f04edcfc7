#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "speech/pocketsphinx/model_locator.h"

struct ps_decoder_s;

namespace velmora {

// One PocketSphinx decoder on the library's default settings.
class Decoder {
 public:
  // The decoder for `model` with the pronunciations of `dictionary`, or
  // null when the model cannot be loaded.
  static std::unique_ptr<Decoder> load(const SpeechModel& model, const std::string& dictionary);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  ps_decoder_s* get() const { return decoder_; }

  // Live decoding subtracts a running cepstral mean from every frame: the
  // model's built-in guess at first, then what it has heard.
  std::vector<float> cepstralMean() const;
  // Starts from `mean`, counted as `weightFrames` frames of audio heard.
  void setCepstralMean(std::span<const float> mean, int weightFrames);
  // Folds what has been heard since into the mean; the decoder itself does
  // so only at the end of an utterance.
  void updateCepstralMean();
  // The number of values in a mean.
  size_t cepstralSize() const;

  // Every word the language model can produce.
  std::unordered_set<std::string> languageModelWords() const;

 private:
  explicit Decoder(ps_decoder_s* decoder) : decoder_(decoder) {}
  ps_decoder_s* const decoder_;
};

// Every word that the language model of `decoder`'s current search can
// produce; none when the search has no language model.
std::unordered_set<std::string> languageModelWords(ps_decoder_s* decoder);

}  // namespace velmora
