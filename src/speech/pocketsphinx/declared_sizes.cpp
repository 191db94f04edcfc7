#include "speech/pocketsphinx/declared_sizes.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace velmora::sphinx {
namespace {

// Reads little-endian (native) fields from a file's bytes, failing softly
// past the end.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  std::optional<int32_t> int32() {
    if (at_ + 4 > data_.size()) return std::nullopt;
    int32_t value;
    std::memcpy(&value, data_.data() + at_, 4);
    at_ += 4;
    return value;
  }
  std::optional<std::string_view> bytes(size_t n) {
    if (n > data_.size() - at_) return std::nullopt;
    std::string_view out = data_.substr(at_, n);
    at_ += n;
    return out;
  }
  size_t at() const { return at_; }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

constexpr std::string_view kMdefMagic = "BMDF";
constexpr std::string_view kTrieMagic = "Trie Language Model";

// The binary model definition: magic, version, a format description, ten
// counts, then the phone names, the context tree, the phones and the
// senone sequences, each of a size the counts give.
bool mdefHolds(std::string_view data) {
  Reader in(data);
  in.int32();  // the magic, already seen
  auto version = in.int32();
  auto described = in.int32();
  if (!version || !described || *described < 0 || !in.bytes(static_cast<size_t>(*described))) {
    return false;
  }
  int32_t counts[10];
  for (int32_t& count : counts) {
    auto value = in.int32();
    if (!value || *value < 0) return false;
    count = *value;
  }
  const auto [nCiPhone, nPhone, nEmitState, nCiSen, nSen, nTmat, nSseq, nCtx, nCdTree, sil] =
      counts;
  (void)nCiSen, (void)nSen, (void)nTmat, (void)nCtx, (void)sil;
  size_t start = in.at();
  size_t names = 0;
  for (int32_t i = 0; i < nCiPhone; ++i) {
    size_t end = data.find('\0', start + names);
    if (end == std::string_view::npos) return false;
    names = end + 1 - start;
  }
  size_t at = start + ((names + 3) & ~size_t{3});
  at += size_t{8} * static_cast<size_t>(nCdTree);  // int16 ctx, int16 n_down, int32 link
  at += size_t{12} * static_cast<size_t>(nPhone);  // int32 ssid, int32 tmat, 4 bytes of info
  if (at + 4 > data.size()) return false;
  int32_t sseqSize;
  std::memcpy(&sseqSize, data.data() + at, 4);
  if (sseqSize < 0) return false;
  at += 4 + size_t{2} * static_cast<size_t>(sseqSize);
  if (nEmitState == 0) at += static_cast<size_t>(nSseq);  // lengths of uneven sequences
  return at == data.size();
}

// The senone dump: length-prefixed header strings up to an empty one,
// then the mixture weights of every feature, density and senone, one byte
// (or half of one) each. The counts come from the header strings, or,
// without clusters, as rows and columns after them.
bool sendumpHolds(std::string_view data) {
  Reader in(data);
  int nFeat = 1, nDensity = 0, nSen = 0, nClust = 0, nBits = 8;
  for (int string = 0;; ++string) {
    auto length = in.int32();
    if (!length || *length < 0 || *length > 999) return false;
    if (*length == 0) {
      if (string < 2) return false;
      break;
    }
    auto text = in.bytes(static_cast<size_t>(*length));
    // The title and the first header string end in a NUL; the library
    // looks at no other.
    if (!text || (string < 2 && text->back() != '\0')) return false;
    auto value = [&](std::string_view key) -> std::optional<int> {
      if (!text->starts_with(key)) return std::nullopt;
      return std::atoi(text->data() + key.size());
    };
    if (auto v = value("feature_count ")) nFeat = *v;
    if (auto v = value("mixture_count ")) nDensity = *v;
    if (auto v = value("model_count ")) nSen = *v;
    if (auto v = value("cluster_count ")) nClust = *v;
    if (auto v = value("cluster_bits ")) nBits = *v;
  }
  int64_t rows = nDensity, columns = nSen;
  if (nClust == 0) {
    auto r = in.int32();
    auto c = in.int32();
    if (!r || !c) return false;
    rows = *r;
    columns = *c;
  }
  if (nClust == 15) ++nClust;
  if ((nBits != 8 && nBits != 4) || nFeat <= 0 || rows <= 0 || columns <= 0) return false;
  int64_t step = nBits == 4 ? (columns + 1) / 2 : columns;
  return static_cast<int64_t>(in.at()) + nClust + nFeat * rows * step ==
         static_cast<int64_t>(data.size());
}

// The binary trie language model: its magic, order and counts, the
// model, then the words: their total length and as many NUL-terminated
// words as the first count, to the end of the file.
bool trieHolds(std::string_view data) {
  Reader in(data);
  in.bytes(kTrieMagic.size());
  auto order = in.bytes(1);
  if (!order || (*order)[0] < 1 || (*order)[0] > 9) return false;
  uint32_t words = 0;
  for (int i = 0; i < (*order)[0]; ++i) {
    auto count = in.int32();
    if (!count) return false;
    if (i == 0) words = static_cast<uint32_t>(*count);
  }
  if (words == 0 || data.back() != '\0') return false;
  // Back from the end to the NUL after the first word.
  size_t first = data.size() - 1;
  for (uint32_t seen = 1; seen < words; ++seen) {
    first = data.rfind('\0', first - 1);
    if (first == std::string_view::npos || first <= in.at()) return false;
  }
  // The first word starts somewhere after the NUL before it (or one of the
  // length's bytes), and the length right before it counts the rest.
  size_t earliest = data.rfind('\0', first - 1);
  earliest = earliest == std::string_view::npos ? 0 : earliest + 1;
  const size_t model = in.at() + size_t{12} * (words + 1);  // 12 bytes a unigram, and one more
  for (size_t start = first; start >= earliest && start >= model + 4; --start) {
    int32_t declared;
    std::memcpy(&declared, data.data() + start - 4, 4);
    if (declared >= 0 && static_cast<size_t>(declared) == data.size() - start) return true;
    if (first - start > 1000) break;  // no word is that long
  }
  return false;
}

}  // namespace

const std::vector<SizedFormat>& sizedFormats() {
  static const std::vector<SizedFormat> formats{
      {[](std::string_view, std::string_view contents) { return contents.starts_with(kMdefMagic); },
       mdefHolds},
      {[](std::string_view, std::string_view contents) { return contents.starts_with(kTrieMagic); },
       trieHolds},
      {[](std::string_view name, std::string_view) {
         const size_t slash = name.rfind('/');
         return (slash == std::string_view::npos ? name : name.substr(slash + 1)) == "sendump";
       },
       sendumpHolds},
  };
  return formats;
}

bool declaredSizeHolds(std::string_view name, std::string_view contents) {
  return velmora::declaredSizeHolds(name, contents, sizedFormats());
}

std::optional<TrialStage> partOfWrongSize(const SphinxModel& model) {
  for (const auto& file : model.acousticFiles()) {
    if (!declaredSizeHolds(file)) return TrialStage::acousticModel;
  }
  if (!declaredSizeHolds(model.languageModel)) return TrialStage::languageModel;
  return std::nullopt;
}

bool declaredSizeHolds(const std::string& path) {
  return velmora::declaredSizeHolds(path, sizedFormats());
}

}  // namespace velmora::sphinx
