#include "speech/whisper/whisper_network.h"

#include <algorithm>
#include <utility>

#include "neural/attention.h"
#include "neural/matrix.h"
#include "neural/scaled_bytes.h"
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
  if (tokens.size() == 1) return feedOne(tokens[0]);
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

std::vector<float> DecoderState::feedOne(int token) {
  const auto d = static_cast<size_t>(config_.width);
  const auto heads = static_cast<size_t>(config_.decoderHeads);
  std::vector<float> x(d), position(d);
  weights_.tokenEmbedding.row(static_cast<size_t>(token), x.data());
  weights_.textPositions.row(fed_, position.data());
  addInPlace(x, position);
  const size_t inner = weights_.decoder.empty() ? 0 : weights_.decoder[0].up.weight.rows;
  std::vector<float> q(d), a(d), y(d), u(inner);

  // Each product's rows and each attention's heads are shared among the
  // members, who meet whenever a step needs what all of them wrote. Every
  // member normalises x for itself: 512 values are quicker to normalise
  // than to wait for.
  neural::runAsTeam([&](neural::Team& team) {
    const std::pair<size_t, size_t> rows = team.share(d, 16), ownHeads = team.share(heads),
                                    innerRows = team.share(inner, 16);
    const size_t begin = rows.first, end = rows.second;
    const size_t firstHead = ownHeads.first, endHead = ownHeads.second;
    const size_t firstInner = innerRows.first, endInner = innerRows.second;
    std::vector<float> h(d), scores;
    const auto normalised = [&](const Norm& n) {
      h = x;
      neural::layerNormInPlace(h.data(), 1, d, n.gain, n.bias);
      return h.data();
    };
    // x += the rows of out(from) that are this member's.
    const auto addOut = [&](const Linear& out, const float* from) {
      neural::linearRows(from, out.weight, out.bias, y.data(), begin, end);
      for (size_t i = begin; i < end; ++i) x[i] += y[i];
    };
    for (size_t l = 0; l < weights_.decoder.size(); ++l) {
      const DecoderLayer& layer = weights_.decoder[l];
      float* keys = selfKeys_[l].data();
      float* values = selfValues_[l].data();
      const float* in = normalised(layer.selfNorm);
      neural::linearRows(in, layer.self.query.weight, layer.self.query.bias, q.data(), begin, end);
      neural::linearRows(in, layer.self.key.weight, layer.self.key.bias, keys + fed_ * d, begin,
                         end);
      neural::linearRows(in, layer.self.value.weight, layer.self.value.bias, values + fed_ * d,
                         begin, end);
      team.meet();
      neural::attendOne(q.data(), keys, values, fed_ + 1, d, heads, firstHead, endHead, a.data(),
                        scores);
      team.meet();
      addOut(layer.self.out, a.data());
      team.meet();

      in = normalised(layer.crossNorm);
      neural::linearRows(in, layer.cross.query.weight, layer.cross.query.bias, q.data(), begin,
                         end);
      team.meet();
      neural::attendOne(q.data(), crossKeys_[l].data(), crossValues_[l].data(), audioRows_, d,
                        heads, firstHead, endHead, a.data(), scores);
      team.meet();
      addOut(layer.cross.out, a.data());
      team.meet();

      in = normalised(layer.feedForwardNorm);
      neural::linearRows(in, layer.up.weight, layer.up.bias, u.data(), firstInner, endInner);
      geluInPlace(std::span<float>(u).subspan(firstInner, endInner - firstInner));
      team.meet();
      addOut(layer.down, u.data());
      team.meet();
    }
  });
  neural::layerNormInPlace(x.data(), 1, d, weights_.decoderNorm.gain, weights_.decoderNorm.bias);
  ++fed_;
  return x;
}

std::vector<float> DecoderState::logits(std::span<const float> hidden) const {
  std::vector<float> out(static_cast<size_t>(config_.vocabulary));
  neural::linear(hidden.data(), 1, weights_.tokenEmbedding, nullptr, out.data());
  return out;
}

std::vector<float> DecoderState::coarseLogits(std::span<const float> hidden,
                                              std::vector<float>& margins) const {
  const neural::ScaledBytes& coarse = weights_.coarseEmbedding;
  if (coarse.rows == 0) return {};
  std::vector<float> out(coarse.rows);
  const neural::CoarseProduct product =
      neural::scaledBytesVector(coarse, hidden.data(), out.data());
  margins.resize(coarse.rows);
  for (size_t i = 0; i < coarse.rows; ++i) margins[i] = product.margin(coarse, i);
  return out;
}

void DecoderState::exactLogits(std::span<const float> hidden, size_t begin, size_t end,
                               std::vector<float>& scores) const {
  neural::linearRows(hidden.data(), weights_.tokenEmbedding, nullptr, scores.data(), begin, end);
}

void DecoderState::rewind(size_t count) { fed_ = std::min(fed_, count); }

}  // namespace velmora::whisper
