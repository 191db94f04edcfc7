#include "speech/pocketsphinx/cepstral_prior.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "speech/pocketsphinx/user_files.h"

namespace velmora {
namespace {

constexpr const char* kHeader = "velmora-dictation cepstral-mean 1";
// Far beyond any mean of real audio (the first value, the log energy,
// stays within a few tens), so only a damaged file falls outside.
constexpr float kLargest = 1000.0f;
constexpr size_t kLargestFile = 4096;

}  // namespace

std::optional<std::string> CepstralPrior::pathFor(const std::string& model,
                                                  const std::string& input) {
  auto state = stateDirectory();
  if (!state) return std::nullopt;
  return *state + "/cepstral-mean/" + fileKey(model + '\n' + input);
}

std::string CepstralPrior::format(const std::vector<float>& mean) {
  std::string text = std::string(kHeader) + "\n";
  char value[32];
  for (size_t i = 0; i < mean.size(); ++i) {
    std::snprintf(value, sizeof value, "%s%.9g", i ? " " : "", static_cast<double>(mean[i]));
    text += value;
  }
  return text + "\n";
}

std::optional<std::vector<float>> CepstralPrior::parse(const std::string& text, size_t size) {
  std::istringstream in(text);
  std::string header, values, rest;
  if (!std::getline(in, header) || header != kHeader || !std::getline(in, values)) {
    return std::nullopt;
  }
  if (std::getline(in, rest) || !in.eof()) return std::nullopt;  // anything after
  std::istringstream numbers(values);
  numbers.imbue(std::locale::classic());
  std::vector<float> mean;
  for (float v; numbers >> v;) {
    if (!std::isfinite(v) || std::fabs(v) > kLargest) return std::nullopt;
    mean.push_back(v);
  }
  if (!numbers.eof() || mean.size() != size) return std::nullopt;
  return mean;
}

std::optional<std::vector<float>> CepstralPrior::load(const std::string& path, size_t size) {
  auto text = readSmallFile(path, kLargestFile);
  if (!text) return std::nullopt;
  return parse(*text, size);
}

bool CepstralPrior::store(const std::string& path, const std::vector<float>& mean) {
  return replaceFile(path, format(mean));
}

}  // namespace velmora
