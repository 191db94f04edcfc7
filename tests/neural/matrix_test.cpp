#include "neural/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "neural/half.h"

namespace velmora::neural {
namespace {

// A one-row product of halves large enough to be split over threads gives
// every row, and the same sums, on any number of them: rows that divide
// unevenly leave no row to nobody and none to two threads.
TEST(Matrix, AHalfProductSplitOverThreadsGivesEveryRow) {
  const size_t rows = 2051, cols = 513;  // over a million weights
  std::vector<uint16_t> halves(rows * cols);
  for (size_t i = 0; i < halves.size(); ++i)
    halves[i] = floatToHalf(static_cast<float>(i % 97) / 97.f - 0.5f);
  std::vector<float> x(cols);
  for (size_t k = 0; k < cols; ++k) x[k] = std::sin(static_cast<float>(k));
  const Matrix weight{Matrix::Type::f16, halves.data(), rows, cols};
  const std::vector<float> bias(rows, 1.f);

  std::vector<float> oneThread(rows, NAN);
  linear(x.data(), 1, weight, bias.data(), oneThread.data());
  for (int threads : {2, 3, 7}) {
    setMatrixThreads(threads);
    std::vector<float> split(rows, NAN);
    linear(x.data(), 1, weight, bias.data(), split.data());
    for (size_t r = 0; r < rows; ++r) {
      ASSERT_EQ(split[r], oneThread[r]) << threads << " threads, row " << r;
    }
  }
  setMatrixThreads(1);
  std::vector<float> want(cols);
  for (size_t r : {size_t{0}, rows / 2, rows - 1}) {
    weight.row(r, want.data());
    float sum = 1.f;
    for (size_t k = 0; k < cols; ++k) sum += want[k] * x[k];
    EXPECT_NEAR(oneThread[r], sum, 1e-3f) << "row " << r;
  }
}

}  // namespace
}  // namespace velmora::neural
