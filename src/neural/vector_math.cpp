#include "neural/vector_math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "neural/vectorised.h"

namespace velmora::neural {
namespace {

// e^x as 2^n · e^r with n = round(x / ln 2) and |r| ≤ ln 2 / 2, e^r by a
// degree-6 polynomial (Taylor terms; error under 2e-7 relative on that
// interval), 2^n put straight into the exponent bits. Inputs below -87.3
// give 0 and inputs above 88.7 give e^88.7.
inline float fastExp(float input) {
  const float x = std::clamp(input, -87.3f, 88.7f);
  // Rounded to the nearest integer by the 1.5·2^23 trick, which every
  // vector unit does in two additions.
  const float n = (x * 1.44269504f + 12582912.f) - 12582912.f;
  const float r = x - n * 0.693145751953125f - n * 1.428606765330187e-06f;
  float p = 1.f / 720.f;
  p = p * r + 1.f / 120.f;
  p = p * r + 1.f / 24.f;
  p = p * r + 1.f / 6.f;
  p = p * r + 0.5f;
  p = p * r + 1.f;
  p = p * r + 1.f;
  const auto bits = static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23;
  // Below the clamp it is 0, not e^-87.3: a key masked with -inf gets no
  // weight at all.
  return input < -87.3f ? 0.f : p * std::bit_cast<float>(bits);
}

// erf by Abramowitz and Stegun 7.1.26 refined: 1 - t·P(t)·e^{-x²} with
// t = 1 / (1 + p|x|); absolute error under 1.5e-7.
inline float fastErf(float x) {
  const float a = std::fabs(x);
  const float t = 1.f / (1.f + 0.3275911f * a);
  float poly = 1.061405429f;
  poly = poly * t - 1.453152027f;
  poly = poly * t + 1.421413741f;
  poly = poly * t - 0.284496736f;
  poly = poly * t + 0.254829592f;
  const float y = 1.f - poly * t * fastExp(-a * a);
  return std::copysign(y, x);
}

// Sums and maxima in 16 lanes: a single accumulator is one long chain of
// dependent additions that the compiler may not reorder.
constexpr size_t kLanes = 16;

// Lanes in the compiler's vector type: as an array, they may be kept in
// scalar registers, one scalar operation an element.
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

inline float sumOf(const float* v, size_t n) {
  Lanes lanes = {};
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    lanes += x;
  }
  float sum = 0;
  for (; i < n; ++i) sum += v[i];
  for (size_t j = 0; j < kLanes; ++j) sum += lanes[j];
  return sum;
}

inline float maxOf(const float* v, size_t n) {
  constexpr float kLow = -std::numeric_limits<float>::infinity();
  Lanes lanes = {kLow, kLow, kLow, kLow, kLow, kLow, kLow, kLow,
                 kLow, kLow, kLow, kLow, kLow, kLow, kLow, kLow};
  size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    lanes = x > lanes ? x : lanes;
  }
  float top = kLow;
  for (; i < n; ++i) top = v[i] > top ? v[i] : top;
  for (size_t j = 0; j < kLanes; ++j) top = lanes[j] > top ? lanes[j] : top;
  return top;
}

}  // namespace

VELMORA_VECTORISED void expInPlace(std::span<float> values) {
  float* v = values.data();
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) v[i] = fastExp(v[i]);
}

VELMORA_VECTORISED void geluInPlace(std::span<float> values) {
  float* v = values.data();
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) v[i] = 0.5f * v[i] * (1.f + fastErf(v[i] * 0.70710678f));
}

VELMORA_VECTORISED float expFromMaxInPlace(std::span<float> row) {
  float* v = row.data();
  const size_t n = row.size();
  const float top = maxOf(v, n);
  if (top == -std::numeric_limits<float>::infinity()) {
    std::fill(row.begin(), row.end(), 0.f);
    return 0.f;
  }
  // Two passes over a row that is in the cache by now: a loop that
  // sums as it goes is not vectorised.
  for (size_t i = 0; i < n; ++i) v[i] = fastExp(v[i] - top);
  return sumOf(v, n);
}

VELMORA_VECTORISED void softmaxInPlace(std::span<float> row) {
  const float sum = expFromMaxInPlace(row);
  if (sum == 0.f) return;
  const float scale = 1.f / sum;
  for (float& v : row) v *= scale;
}

VELMORA_VECTORISED void layerNormInPlace(float* data, size_t rows, size_t width, const float* gain,
                                         const float* bias, float epsilon) {
  for (size_t r = 0; r < rows; ++r) {
    float* v = data + r * width;
    const float mean = sumOf(v, width) / static_cast<float>(width);
    float lanes[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= width; i += kLanes) {
      for (size_t j = 0; j < kLanes; ++j) lanes[j] += (v[i + j] - mean) * (v[i + j] - mean);
    }
    float squares = 0;
    for (; i < width; ++i) squares += (v[i] - mean) * (v[i] - mean);
    for (float lane : lanes) squares += lane;
    const float scale = 1.f / std::sqrt(squares / static_cast<float>(width) + epsilon);
    for (size_t k = 0; k < width; ++k) v[k] = (v[k] - mean) * scale * gain[k] + bias[k];
  }
}

VELMORA_VECTORISED void addInPlace(std::span<float> y, std::span<const float> x) {
  float* a = y.data();
  const float* b = x.data();
  const size_t n = std::min(y.size(), x.size());
  for (size_t i = 0; i < n; ++i) a[i] += b[i];
}

VELMORA_VECTORISED float dot(const float* a, const float* b, size_t n) {
  return dotInLanes(a, b, n);
}

}  // namespace velmora::neural
