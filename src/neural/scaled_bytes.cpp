#include "neural/scaled_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "neural/matrix.h"

namespace velmora::neural {
namespace {

// Σ a[k] · b[k] of bytes by 16-bit integers, exact in 32 bits: each
// lane of the vector loop sums cols / 16 pairs of products of at most
// 127 · 32767, and 2 · 127 · 32767 · kWidestScaledBytes / 16 < 2³¹.
int32_t dotPlain(const int8_t* a, const int16_t* b, size_t n) {
  int32_t sum = 0;
  for (size_t k = 0; k < n; ++k) sum += int32_t{a[k]} * int32_t{b[k]};
  return sum;
}

#if defined(__x86_64__)
bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// 16 products at a time: the bytes widened to 16 bits, multiplied and
// added in pairs into 32.
__attribute__((target("avx2"))) int32_t dotVector(const int8_t* a, const int16_t* b, size_t n) {
  __m256i sums = _mm256_setzero_si256();
  size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256i wide =
        _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    sums = _mm256_add_epi32(sums, _mm256_madd_epi16(wide, y));
  }
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return _mm_cvtsi128_si32(s) + dotPlain(a + k, b + k, n - k);
}
#endif

int32_t dot(const int8_t* a, const int16_t* b, size_t n) {
#if defined(__x86_64__)
  if (hasAvx2()) return dotVector(a, b, n);
#endif
  return dotPlain(a, b, n);
}

}  // namespace

float toScaledBytes(const float* values, size_t count, int8_t* to) {
  float largest = 0;
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, std::fabs(values[i]));
  const float scale = largest / 127.f;
  for (size_t i = 0; i < count; ++i) {
    to[i] = scale == 0 ? int8_t{0} : static_cast<int8_t>(std::lround(values[i] / scale));
  }
  return scale;
}

float byteSum(const int8_t* bytes, size_t count) {
  int32_t sum = 0;
  for (size_t k = 0; k < count; ++k) sum += std::abs(int32_t{bytes[k]});
  return static_cast<float>(sum);
}

CoarseProduct scaledBytesVector(const ScaledBytes& w, const float* x, float* y) {
  // x is rounded to 16-bit integers, so that the products are of
  // integers; so finely that its rounding adds next to nothing to the
  // margins (with x in bytes, the hidden state's few large values made
  // its step coarse, and margins of whole logits).
  float largest = 0;
  CoarseProduct p;
  for (size_t k = 0; k < w.cols; ++k) {
    largest = std::max(largest, std::fabs(x[k]));
    p.xNorm += std::fabs(x[k]);
  }
  const float xScale = largest / 32767.f;
  std::vector<int16_t> shorts(w.cols);
  for (size_t k = 0; k < w.cols; ++k) {
    shorts[k] = xScale == 0 ? int16_t{0} : static_cast<int16_t>(std::lround(x[k] / xScale));
  }
  p.xHalfStep = xScale * 0.5f;
  splitRows(w.rows, w.rows * w.cols, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      y[r] = static_cast<float>(dot(w.data + r * w.cols, shorts.data(), w.cols)) * w.scales[r] *
             xScale;
    }
  });
  return p;
}

}  // namespace velmora::neural
