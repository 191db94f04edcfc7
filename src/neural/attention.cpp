#include "neural/attention.h"

#include <cmath>
#include <span>

#include "neural/matrix.h"
#include "neural/vector_math.h"

namespace velmora::neural {

void multiHeadAttention(const float* q, size_t queries, const float* k, const float* v, size_t keys,
                        size_t width, size_t heads, size_t firstQuery, float* out,
                        std::vector<float>& scores) {
  const size_t head = width / heads;
  const float scale = 1.f / std::sqrt(static_cast<float>(head));
  scores.resize(queries * keys);
  for (size_t h = 0; h < heads; ++h) {
    const size_t column = h * head;
    multiplyTransposed(q + column, width, k + column, width, scores.data(), keys, queries, keys,
                       head, scale);
    for (size_t i = 0; i < queries; ++i) {
      float* row = scores.data() + i * keys;
      size_t seen = keys;
      if (firstQuery != kSeeAll) seen = std::min(keys, firstQuery + i + 1);
      for (size_t j = seen; j < keys; ++j) row[j] = -INFINITY;
      softmaxInPlace(std::span<float>(row, keys));
    }
    multiply(scores.data(), keys, v + column, width, out + column, width, queries, head, keys);
  }
}

}  // namespace velmora::neural
