#include "neural/half.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::neural {
namespace {

TEST(Half, RoundsToNearestEven) {
  struct Case {
    float value;
    uint16_t half;
  };
  const Case cases[] = {
      {0.f, 0x0000},
      {-0.f, 0x8000},
      {1.f, 0x3c00},
      {-2.f, 0xc000},
      {65504.f, 0x7bff},                          // the largest half
      {65519.f, 0x7bff},                          // still rounds down
      {65520.f, 0x7c00},                          // rounds past it: infinity
      {std::ldexp(1.f, -24), 0x0001},             // the smallest subnormal
      {std::ldexp(1.f, -25), 0x0000},             // half of it: ties to even, zero
      {std::ldexp(3.f, -25), 0x0002},             // 1.5 of it: ties to even, two
      {1.f + std::ldexp(1.f, -11), 0x3c00},       // a tie below: stays even
      {1.f + std::ldexp(3.f, -11), 0x3c02},       // a tie above: to even
      {std::ldexp(1.f, -14) * 0.99999f, 0x0400},  // rounds up to the smallest normal
      {INFINITY, 0x7c00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
  }
  EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(NAN))));
}

// Every half that is a number survives the trip to a float and back:
// the conversions are exact inverses where they can be.
TEST(Half, EveryHalfRoundTrips) {
  for (uint32_t h = 0; h < 0x10000; ++h) {
    const float f = halfToFloat(static_cast<uint16_t>(h));
    if (std::isnan(f)) continue;
    ASSERT_EQ(floatToHalf(f), h) << std::hex << h;
  }
}

// The vector kernels against plain arithmetic, at sizes that leave tails
// after the blocks of 32 and of 8.
TEST(Half, MatrixVectorProductAddsEveryColumn) {
  for (size_t cols : {1u, 7u, 8u, 37u, 64u, 77u}) {
    const size_t rows = 3;
    std::vector<uint16_t> w(rows * cols);
    std::vector<float> x(cols);
    for (size_t i = 0; i < w.size(); ++i) w[i] = floatToHalf(static_cast<float>(i % 7) - 3.f);
    for (size_t k = 0; k < cols; ++k) x[k] = 0.5f * static_cast<float>(k % 5);
    std::vector<float> y(rows), floats(w.size());
    halfMatrixVector(w.data(), rows, cols, x.data(), y.data());
    halvesToFloats(w.data(), w.size(), floats.data());
    for (size_t r = 0; r < rows; ++r) {
      float want = 0;
      for (size_t k = 0; k < cols; ++k) want += floats[r * cols + k] * x[k];
      EXPECT_FLOAT_EQ(y[r], want) << cols << " columns, row " << r;
    }
  }
}

}  // namespace
}  // namespace velmora::neural
