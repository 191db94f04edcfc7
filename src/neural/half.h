#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::neural {

// IEEE half precision, kept as raw 16-bit patterns. Weights stored this
// way take half the memory and half the bandwidth of a decoder step,
// which streams every weight once per token.

// The nearest half to `value` (ties to even; beyond the range, infinity).
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);

// `count` halves from `from` (any alignment) as floats into `to`.
void halvesToFloats(const void* from, size_t count, float* to);

// y[rows] = W · x for a row-major W of `rows` × `cols` halves (any
// alignment) and x of `cols` floats: a decoder step's product, where the
// weights are read once and nothing is reused.
void halfMatrixVector(const void* weights, size_t rows, size_t cols, const float* x, float* y);

}  // namespace velmora::neural
