#include "speech/whisper/whisper_network.h"

#include <algorithm>

#include "neural/attention.h"
#include "neural/matrix.h"
#include "neural/vector_math.h"

namespace velmora::whisper {
namespace {

using neural::addInPlace;
using neural::geluInPlace;

void apply(const Linear& l, const float* x, size_t rows, float* y) {
  neural::linear(x, rows, l.weight, l.bias, y);
}

// `h` = norm(x), `rows` rows of `width`.
void normalise(const std::vector<float>& x, size_t rows, size_t width, const Norm& n,
               std::vector<float>& h) {
  h.assign(x.begin(), x.begin() + static_cast<ptrdiff_t>(rows * width));
  neural::layerNormInPlace(h.data(), rows, width, n.gain, n.bias);
}

// x += fc2(gelu(fc1(norm(x)))), in the scratch buffers given.
void feedForward(std::vector<float>& x, size_t rows, size_t width, const Norm& norm,
                 const Linear& up, const Linear& down, Scratch& s) {
  normalise(x, rows, width, norm, s.h);
  s.u.resize(rows * up.weight.rows);
  apply(up, s.h.data(), rows, s.u.data());
  geluInPlace(std::span<float>(s.u.data(), rows * up.weight.rows));
  s.y.resize(rows * width);
  apply(down, s.u.data(), rows, s.y.data());
  addInPlace(x, std::span<const float>(s.y.data(), rows * width));
}

}  // namespace

std::vector<float> encode(const WhisperConfig& c, const WhisperWeights& w,
                          std::span<const float> mel, int frames,
                          const std::function<bool()>& cancelled) {
  const auto t = static_cast<size_t>(frames);
  const auto d = static_cast<size_t>(c.width);
  const auto bins = static_cast<size_t>(c.melBins);
  // Both convolutions as matrix products over their inputs' windows of
  // three steps (padding 1), laid out as the kernels are: channel, then tap.
  std::vector<float> windows(t * bins * 3, 0.f);
  for (size_t i = 0; i < t; ++i) {
    for (size_t ch = 0; ch < bins; ++ch) {
      for (size_t tap = 0; tap < 3; ++tap) {
        const size_t at = i + tap;  // frame at - 1
        if (at >= 1 && at - 1 < t) windows[(i * bins + ch) * 3 + tap] = mel[ch * t + at - 1];
      }
    }
  }
  std::vector<float> first(t * d);
  apply(w.conv1, windows.data(), t, first.data());
  geluInPlace(first);

  const size_t rows = t / 2;
  windows.assign(rows * d * 3, 0.f);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t tap = 0; tap < 3; ++tap) {
      const size_t at = 2 * i + tap;  // frame at - 1, stride 2
      if (at < 1 || at - 1 >= t) continue;
      const float* from = &first[(at - 1) * d];
      float* into = &windows[i * d * 3 + tap];
      for (size_t ch = 0; ch < d; ++ch) into[ch * 3] = from[ch];
    }
  }
  std::vector<float> x(rows * d);
  apply(w.conv2, windows.data(), rows, x.data());
  geluInPlace(x);
  {
    std::vector<float> position(d);
    for (size_t i = 0; i < rows; ++i) {
      w.audioPositions.row(i, position.data());
      addInPlace(std::span<float>(x).subspan(i * d, d), position);
    }
  }

  std::vector<float> q(rows * d), k(rows * d), v(rows * d), a(rows * d), y(rows * d);
  std::vector<float> scores;
  Scratch scratch;
  std::vector<float>& h = scratch.h;
  for (const EncoderLayer& layer : w.encoder) {
    if (cancelled && cancelled()) return {};
    normalise(x, rows, d, layer.attentionNorm, h);
    apply(layer.attention.query, h.data(), rows, q.data());
    apply(layer.attention.key, h.data(), rows, k.data());
    apply(layer.attention.value, h.data(), rows, v.data());
    neural::multiHeadAttention(q.data(), rows, k.data(), v.data(), rows, d,
                               static_cast<size_t>(c.encoderHeads), neural::kSeeAll, a.data(),
                               scores);
    apply(layer.attention.out, a.data(), rows, y.data());
    addInPlace(x, y);
    feedForward(x, rows, d, layer.feedForwardNorm, layer.up, layer.down, scratch);
  }
  neural::layerNormInPlace(x.data(), rows, d, w.encoderNorm.gain, w.encoderNorm.bias);
  return x;
}

DecoderState::DecoderState(const WhisperConfig& c, const WhisperWeights& w,
                           std::span<const float> encoded, size_t rows)
    : config_(c), weights_(w), audioRows_(rows) {
  const auto d = static_cast<size_t>(c.width);
  for (const DecoderLayer& layer : w.decoder) {
    std::vector<float> k(rows * d), v(rows * d);
    apply(layer.cross.key, encoded.data(), rows, k.data());
    apply(layer.cross.value, encoded.data(), rows, v.data());
    crossKeys_.push_back(std::move(k));
    crossValues_.push_back(std::move(v));
    selfKeys_.emplace_back(static_cast<size_t>(c.textPositions) * d);
    selfValues_.emplace_back(static_cast<size_t>(c.textPositions) * d);
  }
}

std::vector<float> DecoderState::feed(std::span<const int> tokens) {
  const auto d = static_cast<size_t>(config_.width);
  const size_t n = tokens.size();
  const auto heads = static_cast<size_t>(config_.decoderHeads);
  std::vector<float> x(n * d), position(d);
  for (size_t i = 0; i < n; ++i) {
    weights_.tokenEmbedding.row(static_cast<size_t>(tokens[i]), &x[i * d]);
    weights_.textPositions.row(fed_ + i, position.data());
    addInPlace(std::span<float>(x).subspan(i * d, d), position);
  }
  std::vector<float> q(n * d), a(n * d), y(n * d);
  for (size_t l = 0; l < weights_.decoder.size(); ++l) {
    const DecoderLayer& layer = weights_.decoder[l];
    std::vector<float>& h = scratch_.h;
    normalise(x, n, d, layer.selfNorm, h);
    float* keys = selfKeys_[l].data();
    float* values = selfValues_[l].data();
    apply(layer.self.query, h.data(), n, q.data());
    apply(layer.self.key, h.data(), n, keys + fed_ * d);
    apply(layer.self.value, h.data(), n, values + fed_ * d);
    neural::multiHeadAttention(q.data(), n, keys, values, fed_ + n, d, heads, fed_, a.data(),
                               scores_);
    apply(layer.self.out, a.data(), n, y.data());
    addInPlace(x, y);

    normalise(x, n, d, layer.crossNorm, h);
    apply(layer.cross.query, h.data(), n, q.data());
    neural::multiHeadAttention(q.data(), n, crossKeys_[l].data(), crossValues_[l].data(),
                               audioRows_, d, heads, neural::kSeeAll, a.data(), scores_);
    apply(layer.cross.out, a.data(), n, y.data());
    addInPlace(x, y);

    feedForward(x, n, d, layer.feedForwardNorm, layer.up, layer.down, scratch_);
  }
  neural::layerNormInPlace(x.data(), n, d, weights_.decoderNorm.gain, weights_.decoderNorm.bias);
  fed_ += n;
  return x;
}

std::vector<float> DecoderState::logits(std::span<const float> hidden) const {
  std::vector<float> out(static_cast<size_t>(config_.vocabulary));
  neural::linear(hidden.data(), 1, weights_.tokenEmbedding, nullptr, out.data());
  return out;
}

void DecoderState::rewind(size_t count) { fed_ = std::min(fed_, count); }

}  // namespace velmora::whisper
