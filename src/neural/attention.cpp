#include "neural/attention.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "neural/matrix.h"
#include "neural/vector_math.h"
#include "neural/vectorised.h"

namespace velmora::neural {

namespace {

// Row by row, so that the keys and values stream from memory in order: a
// decoder step reads each once and uses it for one query only. One
// function for the whole loop, so that the vector clone is chosen once.
VELMORA_VECTORISED void scoresOf(const float* q, const float* k, size_t keys, size_t width,
                                 size_t head, size_t firstHead, size_t endHead, float scale,
                                 float* scores) {
  for (size_t j = 0; j < keys; ++j) {
    const float* row = k + j * width;
    for (size_t h = firstHead; h < endHead; ++h) {
      scores[(h - firstHead) * keys + j] = scale * dotInLanes(q + h * head, row + h * head, head);
    }
  }
}

VELMORA_VECTORISED void weightedSum(const float* scores, const float* v, size_t keys, size_t width,
                                    size_t head, size_t firstHead, size_t endHead, float* out) {
  std::fill(out + firstHead * head, out + endHead * head, 0.f);
  for (size_t j = 0; j < keys; ++j) {
    const float* row = v + j * width;
    for (size_t h = firstHead; h < endHead; ++h) {
      const float weight = scores[(h - firstHead) * keys + j];
      float* into = out + h * head;
      const float* from = row + h * head;
      for (size_t c = 0; c < head; ++c) into[c] += weight * from[c];
    }
  }
}

// Row i of the rows × columns block at `block` (rows `stride` apart) is
// divided by sums[i]; a row whose sum is 0 saw no key and stays 0.
VELMORA_VECTORISED void divideRows(float* block, size_t stride, size_t rows, size_t columns,
                                   const float* sums) {
  for (size_t i = 0; i < rows; ++i) {
    if (sums[i] == 0.f) continue;
    const float scale = 1.f / sums[i];
    float* row = block + i * stride;
    for (size_t c = 0; c < columns; ++c) row[c] *= scale;
  }
}

}  // namespace

void attendOne(const float* q, const float* k, const float* v, size_t keys, size_t width,
               size_t heads, size_t firstHead, size_t endHead, float* out,
               std::vector<float>& scores) {
  const size_t head = width / heads;
  const float scale = 1.f / std::sqrt(static_cast<float>(head));
  scores.resize((endHead - firstHead) * keys);
  scoresOf(q, k, keys, width, head, firstHead, endHead, scale, scores.data());
  for (size_t h = firstHead; h < endHead; ++h) {
    softmaxInPlace(std::span<float>(&scores[(h - firstHead) * keys], keys));
  }
  weightedSum(scores.data(), v, keys, width, head, firstHead, endHead, out);
}

void multiHeadAttention(const float* q, size_t queries, const float* k, const float* v, size_t keys,
                        size_t width, size_t heads, size_t firstQuery, float* out,
                        std::vector<float>& scores) {
  if (queries == 1) {
    // As products of one row, the library's calls cost more in their
    // set-up than in their arithmetic. The query sees every key up to
    // its own position.
    const size_t seen = firstQuery == kSeeAll ? keys : std::min(keys, firstQuery + 1);
    attendOne(q, k, v, seen, width, heads, 0, heads, out, scores);
    return;
  }
  const size_t head = width / heads;
  const float scale = 1.f / std::sqrt(static_cast<float>(head));
  // The heads are shared among the threads, each head's products and
  // softmax on one: the library shares a head's small products poorly.
  // Base's encoder attention over 605 frames took 116-122 ms on two
  // threads that way, 88-92 ms shared by heads; over 1500, 630-690
  // against 500 ms. Each score row is left undivided by its sum, and the
  // head's output row is divided instead: a pass over queries × head
  // values, not over queries × keys.
  runAsTeam([&](Team& team) {
    std::vector<float> own;
    std::vector<float>& space = team.member() == 0 ? scores : own;
    space.resize(queries * keys);
    std::vector<float> sums(queries);
    const auto [firstHead, endHead] = team.share(heads);
    for (size_t h = firstHead; h < endHead; ++h) {
      const size_t column = h * head;
      multiplyTransposed(q + column, width, k + column, width, space.data(), keys, queries, keys,
                         head, scale);
      for (size_t i = 0; i < queries; ++i) {
        float* row = space.data() + i * keys;
        size_t seen = keys;
        if (firstQuery != kSeeAll) seen = std::min(keys, firstQuery + i + 1);
        for (size_t j = seen; j < keys; ++j) row[j] = -INFINITY;
        sums[i] = expFromMaxInPlace(std::span<float>(row, keys));
      }
      multiply(space.data(), keys, v + column, width, out + column, width, queries, head, keys);
      divideRows(out + column, width, queries, head, sums.data());
    }
  });
}

}  // namespace velmora::neural
