#include "neural/attention.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "neural/matrix.h"

namespace velmora::neural {
namespace {

// Attention written out as its definition, one query and head at a time.
std::vector<float> plainAttention(const std::vector<float>& q, size_t queries,
                                  const std::vector<float>& k, const std::vector<float>& v,
                                  size_t keys, size_t width, size_t heads, size_t firstQuery) {
  const size_t head = width / heads;
  std::vector<float> out(queries * width, 0.f);
  for (size_t h = 0; h < heads; ++h) {
    for (size_t i = 0; i < queries; ++i) {
      const size_t seen = firstQuery == kSeeAll ? keys : std::min(keys, firstQuery + i + 1);
      std::vector<double> weights(seen);
      double most = -INFINITY, sum = 0;
      for (size_t j = 0; j < seen; ++j) {
        double dot = 0;
        for (size_t c = 0; c < head; ++c)
          dot += q[i * width + h * head + c] * k[j * width + h * head + c];
        weights[j] = dot / std::sqrt(static_cast<double>(head));
        most = std::max(most, weights[j]);
      }
      for (double& w : weights) sum += (w = std::exp(w - most));
      for (size_t j = 0; j < seen; ++j) {
        for (size_t c = 0; c < head; ++c) {
          out[i * width + h * head + c] +=
              static_cast<float>(weights[j] / sum) * v[j * width + h * head + c];
        }
      }
    }
  }
  return out;
}

// Several queries at once, as the encoder and a prompt are read: the heads
// are shared among the threads, and on any number of them (heads that
// divide unevenly, more threads than heads) every head is there, with the
// same values to the last bit, and as the definition gives them.
TEST(Attention, SeveralQueriesGiveTheSameHeadsOnAnyNumberOfThreads) {
  struct Case {
    const char* what;
    size_t queries, keys, firstQuery;
  } cases[] = {
      {"every query sees every key", 23, 41, kSeeAll},
      {"causal, from the start", 29, 29, 0},
      {"causal, after a prompt", 7, 19, 12},
  };
  const size_t heads = 5, width = heads * 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> q(c.queries * width), k(c.keys * width), v(c.keys * width);
    for (size_t i = 0; i < q.size(); ++i) q[i] = std::sin(0.37f * static_cast<float>(i));
    for (size_t i = 0; i < k.size(); ++i) k[i] = std::cos(0.91f * static_cast<float>(i));
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(1.3f * static_cast<float>(i) + 0.2f);
    const std::vector<float> want =
        plainAttention(q, c.queries, k, v, c.keys, width, heads, c.firstQuery);
    std::vector<float> oneThread;
    for (int threads : {1, 2, 3, 7}) {
      setMatrixThreads(threads);
      std::vector<float> out(c.queries * width, NAN), scores;
      multiHeadAttention(q.data(), c.queries, k.data(), v.data(), c.keys, width, heads,
                         c.firstQuery, out.data(), scores);
      if (threads == 1) oneThread = out;
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], oneThread[i]) << threads << " threads, value " << i;
        ASSERT_NEAR(out[i], want[i], 1e-4f) << threads << " threads, value " << i;
      }
    }
    setMatrixThreads(1);
  }
}

}  // namespace
}  // namespace velmora::neural
