#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace velmora::neural {

// No causal mask: every query sees every key.
inline constexpr size_t kSeeAll = std::numeric_limits<size_t>::max();

// Scaled dot-product attention over `heads` heads of `width / heads`
// columns each: for each head, softmax(q·kᵀ / √(width / heads)) · v.
// q is `queries` rows, k and v `keys` rows, each row `width` values and
// row-major; out gets `queries` rows of `width`. With a causal mask,
// query i sees keys 0 … firstQuery + i only (firstQuery is the position of
// query 0 among the keys). `scores` is scratch space, grown as needed.
// Any thread; the heads are shared among as many threads as
// setMatrixThreads() allowed (see matrix.h).
void multiHeadAttention(const float* q, size_t queries, const float* k, const float* v, size_t keys,
                        size_t width, size_t heads, size_t firstQuery, float* out,
                        std::vector<float>& scores);

// The same for one query that sees all `keys` keys, and for heads
// [firstHead, endHead) only: their columns of out, nothing else. A share of
// a decoder step's attention for one member of a team (see matrix.h).
void attendOne(const float* q, const float* k, const float* v, size_t keys, size_t width,
               size_t heads, size_t firstHead, size_t endHead, float* out,
               std::vector<float>& scores);

}  // namespace velmora::neural
