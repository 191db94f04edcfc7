#include "neural/half.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace velmora::neural {
namespace {

uint16_t halfAt(const void* base, size_t i) {
  uint16_t h;
  std::memcpy(&h, static_cast<const char*>(base) + 2 * i, 2);
  return h;
}

void halvesToFloatsPlain(const void* from, size_t count, float* to) {
  for (size_t i = 0; i < count; ++i) to[i] = halfToFloat(halfAt(from, i));
}

void halfMatrixVectorPlain(const void* w, size_t rows, size_t cols, const float* x, float* y) {
  for (size_t r = 0; r < rows; ++r) {
    float sum = 0;
    for (size_t k = 0; k < cols; ++k) sum += halfToFloat(halfAt(w, r * cols + k)) * x[k];
    y[r] = sum;
  }
}

#if defined(__x86_64__)
// Every x86-64 processor of the last ten years converts halves in one
// instruction (F16C) and has AVX2 with fused multiply-adds.
bool hasVectorHalves() {
  static const bool has = [] {
    // F16C is bit 29 of ECX in leaf 1; not every compiler's
    // __builtin_cpu_supports knows its name.
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool f16c = __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 29)) != 0;
    return f16c && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return has;
}

__attribute__((target("avx2,fma,f16c"))) void halvesToFloatsVector(const void* from, size_t count,
                                                                   float* to) {
  const auto* h = static_cast<const char*>(from);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 2 * i));
    _mm256_storeu_ps(to + i, _mm256_cvtph_ps(packed));
  }
  for (; i < count; ++i) to[i] = halfToFloat(halfAt(from, i));
}

__attribute__((target("avx2,fma,f16c"))) inline __m256 eightHalves(const char* row, size_t at) {
  return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * at)));
}

__attribute__((target("avx2,fma,f16c"))) float sumOf(__m256 v) {
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(s);
}

__attribute__((target("avx2,fma,f16c"))) void halfMatrixVectorVector(const void* weights,
                                                                     size_t rows, size_t cols,
                                                                     const float* x, float* y) {
  const auto* base = static_cast<const char*>(weights);
  for (size_t r = 0; r < rows; ++r) {
    const char* row = base + 2 * r * cols;
    // Four sums in flight hide the latency of the multiply-adds.
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    size_t k = 0;
    for (; k + 32 <= cols; k += 32) {
      a0 = _mm256_fmadd_ps(eightHalves(row, k), _mm256_loadu_ps(x + k), a0);
      a1 = _mm256_fmadd_ps(eightHalves(row, k + 8), _mm256_loadu_ps(x + k + 8), a1);
      a2 = _mm256_fmadd_ps(eightHalves(row, k + 16), _mm256_loadu_ps(x + k + 16), a2);
      a3 = _mm256_fmadd_ps(eightHalves(row, k + 24), _mm256_loadu_ps(x + k + 24), a3);
    }
    for (; k + 8 <= cols; k += 8)
      a0 = _mm256_fmadd_ps(eightHalves(row, k), _mm256_loadu_ps(x + k), a0);
    float sum = sumOf(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    for (; k < cols; ++k) sum += halfToFloat(halfAt(row, k)) * x[k];
    y[r] = sum;
  }
}
#endif

}  // namespace

uint16_t floatToHalf(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const uint32_t magnitude = bits & 0x7fffffffu;
  if (magnitude > 0x7f800000u) return static_cast<uint16_t>(sign | 0x7e00u);   // NaN
  if (magnitude >= 0x477ff000u) return static_cast<uint16_t>(sign | 0x7c00u);  // rounds past 65504
  if (magnitude < 0x38800000u) {
    // Below the smallest normal half: a subnormal, by adding 0.5 so that
    // the float unit itself rounds the mantissa to the half's last place.
    const float shifted = std::bit_cast<float>(magnitude) + 0.5f;
    return static_cast<uint16_t>(sign | (std::bit_cast<uint32_t>(shifted) - 0x3f000000u));
  }
  // A normal half: rebias the exponent, round the 13 dropped bits to even.
  uint32_t h = (magnitude - 0x38000000u) >> 13;
  const uint32_t rest = magnitude & 0x1fffu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;
  return static_cast<uint16_t>(sign | h);
}

float halfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1fu;
  const uint32_t mantissa = half & 0x3ffu;
  if (exponent == 0) {
    // Zero or subnormal: mantissa · 2^-24.
    const float value = static_cast<float>(mantissa) * 5.9604644775390625e-08f;
    return sign ? -value : value;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

void halvesToFloats(const void* from, size_t count, float* to) {
#if defined(__x86_64__)
  if (hasVectorHalves()) return halvesToFloatsVector(from, count, to);
#endif
  halvesToFloatsPlain(from, count, to);
}

void halfMatrixVector(const void* weights, size_t rows, size_t cols, const float* x, float* y) {
#if defined(__x86_64__)
  if (hasVectorHalves()) return halfMatrixVectorVector(weights, rows, cols, x, y);
#endif
  halfMatrixVectorPlain(weights, rows, cols, x, y);
}

}  // namespace velmora::neural
