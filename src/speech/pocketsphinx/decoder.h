#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "speech/utterance_decoder.h"

struct ps_decoder_s;
struct ngram_model_s;

namespace velmora::sphinx {

// Switches the speech library's log off, once for the process: it is
// process-wide state that its calls may reopen.
void silenceSpeechLibrary();

// A language model mixed into the main one, with the share of probability
// it gets.
struct MixedModel {
  std::string name;
  std::string path;  // ARPA or binary
  float weight;
};

// What a decoder is made of.
struct DecoderSetup {
  std::string acousticModel;                 // directory
  std::string dictionary;                    // file
  std::optional<std::string> languageModel;  // file; none: the caller sets a search
  // Mixed into the language model by linear interpolation; the language
  // model keeps what the others leave.
  std::vector<MixedModel> mixedIn = {};
  // For a decoder whose words are only shown while an utterance is spoken,
  // and give way to another engine's at its end: a cheaper search (see
  // Decoder::create).
  bool partialsOnly = false;
};

// One PocketSphinx decoder on the library's default settings. The one
// place that makes and frees decoders, for the recognizer and the model
// trial alike.
class Decoder {
 public:
  // The decoder, or null when the library refuses the setup.
  static std::unique_ptr<Decoder> create(const DecoderSetup& setup);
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

  // Every word that the language model of the current search can produce;
  // none when the search has no language model.
  std::unordered_set<std::string> languageModelWords() const;

  // Whether the dictionary has `word`.
  bool canSay(const std::string& word) const;

  // Whether the dictionary can say at least one word of the language
  // model: a dictionary of other words loads, and then hears nothing.
  bool canSayAWord() const;

 private:
  explicit Decoder(ps_decoder_s* decoder) : decoder_(decoder) {}
  // Searches with `main` and `others` mixed.
  bool searchMixed(const std::string& main, const std::vector<MixedModel>& others);
  // Makes the words of models[1...] known to models[0], the general model.
  bool knowTheirWords(const std::vector<ngram_model_s*>& models) const;

  ps_decoder_s* const decoder_;
};

}  // namespace velmora::sphinx
