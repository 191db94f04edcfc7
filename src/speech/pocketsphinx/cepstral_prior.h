#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kept/kept_files.h"

namespace velmora::sphinx {

// A starting cepstral mean, stored or the model's own, counts as this many
// frames (10 ms each) of audio heard: it steers the first words, yet gives
// way within seconds to the voice and room of this run.
inline constexpr int kStartWeightFrames = 200;

// The cepstral mean that live decoding learned in one run, kept for the
// next run on the same model and input: a dictation tool runs again and
// again with the same microphone in the same room, and a good starting
// mean makes the first words as accurate as the later ones.
//
// Kept as text under the state directory, one file per model fingerprint
// and input. A file that is missing, damaged, of another size or out of
// range reads as no prior.
class CepstralPrior {
 public:
  // For the model with `modelFingerprint` heard through `input`.
  CepstralPrior(KeptFiles kept, const std::string& modelFingerprint, const std::string& input);

  std::optional<std::vector<float>> load(size_t size) const;
  // False when it could not be kept.
  bool store(const std::vector<float>& mean) const;

  // The text of a stored mean, and back.
  static std::string format(const std::vector<float>& mean);
  static std::optional<std::vector<float>> parse(const std::string& text, size_t size);

 private:
  KeptFiles kept_;
  std::string file_;
};

}  // namespace velmora::sphinx
