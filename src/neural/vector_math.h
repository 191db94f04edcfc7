#pragma once

#include <cstddef>
#include <span>

namespace velmora::neural {

// Element-wise kernels over float rows, written so that the compiler
// vectorises them (clones for AVX-512 and AVX2 are chosen at run time on x86).
// The exponential and erf are polynomial approximations with a relative
// error under 2e-7 over the range that matters to softmax and GELU: libm's
// scalar calls made the whole encoder about 30% slower.

// e^x for each element, in place.
void expInPlace(std::span<float> values);

// x·Φ(x) with Φ from erf, in place: the exact form of GELU, not the tanh
// approximation, which drifts from the trained weights' outputs.
void geluInPlace(std::span<float> values);

// A numerically safe softmax of one row, in place; a row of -inf only
// becomes all zeros.
void softmaxInPlace(std::span<float> row);

// softmax without its last division: each element becomes e^(x − max),
// and their sum is returned (0 for a row of -inf, which becomes zeros).
// For a caller that divides fewer values later, as attention does its
// output rows instead of its score rows.
float expFromMaxInPlace(std::span<float> row);

// Normalises each of the `rows` rows of `width` values in `data` to mean 0
// and variance 1 (with `epsilon` added), then scales by `gain` and adds
// `bias` (each `width` long). In place.
void layerNormInPlace(float* data, size_t rows, size_t width, const float* gain, const float* bias,
                      float epsilon = 1e-5f);

// y += x, element by element; both the same length.
void addInPlace(std::span<float> y, std::span<const float> x);

// The sum of a[i] · b[i] over n elements.
float dot(const float* a, const float* b, size_t n);

}  // namespace velmora::neural
