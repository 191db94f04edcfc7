#include "speech/pocketsphinx/cepstral_prior.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "kept/fingerprint.h"

namespace velmora::sphinx {
namespace {

constexpr KeptKind kKind{"cepstral-mean", 2};
// Far beyond any mean of real audio (the first value, the log energy,
// stays within a few tens), so only a damaged file falls outside.
constexpr float kLargest = 1000.0f;
constexpr size_t kLargestFile = 4096;

}  // namespace

CepstralPrior::CepstralPrior(KeptFiles kept, const std::string& modelFingerprint,
                             const std::string& input)
    : kept_(std::move(kept)), file_("cepstral-mean/" + checksum(modelFingerprint + '\n' + input)) {}

std::string CepstralPrior::format(const std::vector<float>& mean) {
  std::string text;
  char value[32];
  for (size_t i = 0; i < mean.size(); ++i) {
    // Nine significant digits are enough to bring any float back exactly.
    std::snprintf(value, sizeof value, "%s%.9g", i ? " " : "", static_cast<double>(mean[i]));
    text += value;
  }
  return text + "\n";
}

std::optional<std::vector<float>> CepstralPrior::parse(const std::string& text, size_t size) {
  // The newline is written last, so it shows that the line is whole: "0.5 1.25" cut to "0.5 1.2"
  // would still hold two valid numbers.
  if (!text.ends_with('\n') || text.find('\n') != text.size() - 1) return std::nullopt;
  std::istringstream numbers(text);
  numbers.imbue(std::locale::classic());
  std::vector<float> mean;
  for (float v; numbers >> v;) {
    if (!std::isfinite(v) || std::fabs(v) > kLargest) return std::nullopt;
    mean.push_back(v);
  }
  // The loop also stops at text that is no number; only then is the end not reached.
  if (!numbers.eof() || mean.size() != size) return std::nullopt;
  return mean;
}

std::optional<std::vector<float>> CepstralPrior::load(size_t size) const {
  auto text = kept_.read(XdgBase::state, file_, kKind, kLargestFile);
  if (!text) return std::nullopt;
  return parse(*text, size);
}

bool CepstralPrior::store(const std::vector<float>& mean) const {
  return kept_.write(XdgBase::state, file_, kKind, format(mean));
}

}  // namespace velmora::sphinx
