#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::neural {

// A matrix kept as signed bytes, each row with its own scale: row r's
// values are scales[r] · data[r][k], with data[r] rounded from the row's
// values over the whole range ±127. A quarter of the floats' bytes, so a
// coarse product that streams it is quick; each value is off by at most
// half a step (scales[r] / 2), which bounds how far a row's product may
// be off: see margin().
struct ScaledBytes {
  const int8_t* data = nullptr;     // rows × cols, row-major, any alignment
  const float* scales = nullptr;    // rows
  const float* byteSums = nullptr;  // rows: Σ |data[r][k]| over k
  size_t rows = 0;
  size_t cols = 0;
};

// The rounding of `count` values into `to`: the scale returned, and each
// value as the byte nearest to value / scale. Every value 0: scale 0.
float toScaledBytes(const float* values, size_t count, int8_t* to);

// Σ |bytes[k]| over `count` bytes, as ScaledBytes::byteSums holds it.
float byteSum(const int8_t* bytes, size_t count);

// What bounds the error of a coarse product's rows.
struct CoarseProduct {
  float xNorm = 0;      // ‖x‖₁, the sum of |x[k]|
  float xHalfStep = 0;  // half the step x was rounded to

  // How far row r of the product may be from the product of x with the
  // values the row's bytes were rounded from: with w = s·q + e (|e| ≤ s/2)
  // and x = t·p + f (|f| ≤ t/2), w·x − s·t·q·p = e·x + s·q·f, at most
  // (s/2)·‖x‖₁ + s·(t/2)·Σ|q|. A little more for the rounding of the
  // sums.
  float margin(const ScaledBytes& w, size_t r) const {
    const float s = w.scales[r];
    return (s * 0.5f * xNorm + s * xHalfStep * w.byteSums[r]) * 1.001f + 1e-4f;
  }
};

// The widest rows that scaledBytesVector() takes: its sums of integers
// fit in 32 bits up to here.
inline constexpr size_t kWidestScaledBytes = 4096;

// y[rows] ≈ W · x, x rounded to 16-bit integers, split over threads as the
// products of halves are. Returns what margin() needs.
// REQUIRES: w.cols <= kWidestScaledBytes.
CoarseProduct scaledBytesVector(const ScaledBytes& w, const float* x, float* y);

}  // namespace velmora::neural
