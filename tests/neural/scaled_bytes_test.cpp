#include "neural/scaled_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "neural/matrix.h"

namespace velmora::neural {
namespace {

// The coarse product decides which rows are scored exactly: a row whose
// error passed its margin could be the best and never be looked at. Rows
// of every kind stay within: spread values, one outlier that makes the
// step coarse for the rest, all zeros, a row length with a tail past the
// vector loop's 16, an x with an outlier of its own, and the worst case:
// values 0.55 of a step past a byte, all rounded the same way, and an x
// that adds up every error (nine tenths of the margin; a rounding down
// instead of to the nearest passes it). The same on several threads, row
// for row.
TEST(ScaledBytes, EveryRowOfTheCoarseProductIsWithinItsMargin) {
  struct Case {
    std::string name;
    size_t cols;
    float outlier;   // put in each row's first value; 0: none
    float xOutlier;  // put in x's first value; 0: none
    bool zeroRows;
    bool worstCase = false;
  };
  const Case cases[] = {
      {"spread values", 512, 0, 0, false},      {"an outlier in each row", 512, 3.f, 0, false},
      {"an outlier in x", 384, 0, 40.f, false}, {"a tail past the vector loop", 77, 0, 0, false},
      {"rows of zeros", 64, 0, 0, true},        {"every error one way", 512, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t rows = 33001;  // 2 MB and more for every length: split over threads
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.f, 0.05f);
    std::vector<float> values(rows * c.cols);
    for (float& v : values) v = c.zeroRows ? 0.f : normal(random);
    if (c.worstCase) {
      // A step of 1/128: the largest value, 127 steps, sets it exactly.
      const float step = 1.f / 128;
      for (size_t i = 0; i < values.size(); ++i) {
        values[i] = i % c.cols == 0 ? 127 * step : (static_cast<float>(i % 100) + 0.55f) * step;
      }
    }
    std::vector<int8_t> bytes(rows * c.cols);
    std::vector<float> scales(rows), sums(rows);
    for (size_t r = 0; r < rows; ++r) {
      if (c.outlier != 0) values[r * c.cols] = c.outlier;
      scales[r] = toScaledBytes(&values[r * c.cols], c.cols, &bytes[r * c.cols]);
      sums[r] = byteSum(&bytes[r * c.cols], c.cols);
    }
    std::vector<float> x(c.cols);
    for (float& v : x) v = c.worstCase ? 1.f : 20.f * normal(random);
    if (c.xOutlier != 0) x[0] = c.xOutlier;
    const ScaledBytes w{bytes.data(), scales.data(), sums.data(), rows, c.cols};

    std::vector<float> coarse(rows);
    const CoarseProduct product = scaledBytesVector(w, x.data(), coarse.data());
    for (size_t r = 0; r < rows; ++r) {
      double exact = 0;
      for (size_t k = 0; k < c.cols; ++k) exact += double{values[r * c.cols + k]} * x[k];
      ASSERT_LE(std::fabs(exact - coarse[r]), product.margin(w, r)) << "row " << r;
    }
    setMatrixThreads(3);
    std::vector<float> split(rows);
    scaledBytesVector(w, x.data(), split.data());
    setMatrixThreads(1);
    EXPECT_EQ(split, coarse);
  }
}

}  // namespace
}  // namespace velmora::neural
