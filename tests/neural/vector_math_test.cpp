#include "neural/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::neural {
namespace {

// The approximations against libm over the range the model uses, in a
// row long enough for the vector loops and their tails.
TEST(VectorMath, ExpAndGeluFollowLibm) {
  std::vector<float> x;
  for (float v = -20.f; v <= 20.f; v += 0.37f) x.push_back(v);
  std::vector<float> e = x, g = x;
  expInPlace(e);
  geluInPlace(g);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(e[i], std::exp(x[i]), 4e-7 * std::exp(x[i])) << x[i];
    const float gelu = 0.5f * x[i] * (1.f + std::erf(x[i] / std::sqrt(2.f)));
    EXPECT_NEAR(g[i], gelu, 3e-6f * std::max(1.f, std::fabs(x[i]))) << x[i];
  }
}

TEST(VectorMath, SoftmaxSumsToOneAndSurvivesMasks) {
  std::vector<float> row = {1000.f, 1000.f, -INFINITY, 999.f};
  softmaxInPlace(row);
  EXPECT_NEAR(row[0] + row[1] + row[3], 1.f, 1e-6);
  EXPECT_EQ(row[2], 0.f);
  EXPECT_NEAR(row[0], row[1], 1e-7);
  std::vector<float> masked(5, -INFINITY);
  softmaxInPlace(masked);
  for (float v : masked) EXPECT_EQ(v, 0.f);
}

TEST(VectorMath, LayerNormNormalisesEachRow) {
  std::vector<float> rows = {1, 2, 3, 4, 10, 10, 10, 10};
  const float gain[4] = {1, 1, 2, 2}, bias[4] = {0, 0, 1, 1};
  layerNormInPlace(rows.data(), 2, 4, gain, bias);
  // (1, 2, 3, 4): mean 2.5, standard deviation √1.25.
  EXPECT_NEAR(rows[0], -1.3416f, 1e-3);
  EXPECT_NEAR(rows[1], -0.4472f, 1e-3);
  EXPECT_NEAR(rows[3], 2 * 1.3416f + 1, 1e-3);
  for (size_t i = 4; i < 8; ++i) EXPECT_NEAR(rows[i], bias[i - 4], 1e-3);  // a constant row
}

}  // namespace
}  // namespace velmora::neural
