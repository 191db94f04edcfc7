#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The cepstral mean that live decoding learned in one run, kept for the
// next run on the same model and input: a dictation tool runs again and
// again with the same microphone in the same room, and a good starting
// mean makes the first words as accurate as the later ones.
//
// Stored as text under the state directory, one file per model and input.
// A file that is missing, unreadable, malformed, of another size or out of
// range reads as no prior.
class CepstralPrior {
 public:
  // The file for `model` (its acoustic model directory) heard through
  // `input`; nothing without a state directory.
  static std::optional<std::string> pathFor(const std::string& model, const std::string& input);

  static std::optional<std::vector<float>> load(const std::string& path, size_t size);
  // Replaces the file atomically; false when it could not be written.
  static bool store(const std::string& path, const std::vector<float>& mean);

  // The text of a stored mean, and back.
  static std::string format(const std::vector<float>& mean);
  static std::optional<std::vector<float>> parse(const std::string& text, size_t size);
};

}  // namespace velmora
