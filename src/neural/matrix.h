#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace velmora::neural {

// A row-major matrix of 32-bit floats or of halves (see half.h), at any
// alignment for halves.
struct Matrix {
  enum class Type : uint8_t { f32, f16 };
  Type type = Type::f32;
  const void* data = nullptr;
  size_t rows = 0;
  size_t cols = 0;

  // Row `r` as floats into `to` (cols values).
  void row(size_t r, float* to) const;
};

// Row-major matrix products over oneDNN. The weights of a linear layer are
// kept as the model files store them, `outputs` rows of `inputs` values.
//
// oneDNN rather than OpenBLAS: it measured faster here on the encoder's
// attention products (86 against 72 GFLOP/s on one core) and as fast on
// the rest, and it is no system BLAS: installing OpenBLAS makes it Debian's
// libblas.so.3 too, which PocketSphinx's libraries then load, 35 MB of it,
// at every start of the executable, where a memory limit that sufficed
// before no longer does.
//
// Any thread may call these; calls on different threads do not share
// state. They run on as many threads as setMatrixThreads() allowed.

// c[m × n] = alpha · op(a) · op(b) + beta · c, op transposing when asked.
void gemm(bool transposeA, bool transposeB, size_t m, size_t n, size_t k, float alpha,
          const float* a, size_t lda, const float* b, size_t ldb, float beta, float* c, size_t ldc);

// y[rows × outputs] = x[rows × inputs] · weightᵀ (+ bias, when not null).
void linear(const float* x, size_t rows, size_t inputs, const float* weight, const float* bias,
            size_t outputs, float* y);

// The same with weights of either type: a one-row product of halves reads
// them directly; more rows convert them to floats first (in a buffer of
// the calling thread's, reused), since each weight is then used many
// times and the BLAS product is what counts.
void linear(const float* x, size_t rows, const Matrix& weight, const float* bias, float* y);

// Calls part(begin, end) for disjoint blocks of rows that cover
// [0, rows), each but the last a multiple of 16 (whole cache lines of a
// float output), on as many threads as setMatrixThreads() allowed when
// the work reads `bytes` or more, else once on the calling thread.
// Returns when every part has. For one-row products of other kinds.
void splitRows(size_t rows, size_t bytes, const std::function<void(size_t, size_t)>& part);

// Rows [begin, end) of a one-row product: y[i] = (row i of weight) · x
// (+ bias[i], when not null), on the calling thread; the rest of y is
// not touched.
void linearRows(const float* x, const Matrix& weight, const float* bias, float* y, size_t begin,
                size_t end);

// One member of the threads that work on a computation of many short
// steps together, such as a decoder step of products of one row. A
// thread woken for each product (20 µs back to back, over 100 µs after a
// pause in a virtual machine) would cost more than half a product takes;
// a team is woken once, and its members meet between steps by spinning.
class Team {
 public:
  struct Meeting {
    std::atomic<size_t> arrived{0};
    std::atomic<unsigned> generation{0};
  };
  Team(Meeting* meeting, size_t member, size_t size)
      : meeting_(meeting), member_(member), size_(size) {}

  size_t member() const { return member_; }
  size_t size() const { return size_; }

  // This member's share [first, second) of `count` items: the members'
  // shares are disjoint and cover them all, each but the last a multiple
  // of `unit` long.
  std::pair<size_t, size_t> share(size_t count, size_t unit = 1) const;

  // Returns once every member has called it as many times: what any
  // member wrote before its call, every member may read after.
  void meet();

 private:
  Meeting* meeting_;
  size_t member_;
  size_t size_;
};

// Runs work(team) on as many threads as setMatrixThreads() allowed (the
// team may be smaller), the calling thread as member 0, and returns when
// every member has returned. Products that a member calls run on that
// member's thread alone. REQUIRES: every member calls meet() equally
// often; work throws nothing.
void runAsTeam(const std::function<void(Team&)>& work);

// c[m × n] = alpha · a[m × k] · bᵀ, where b is n × k; each matrix with its
// own row stride (lda, ldb, ldc), so that one head's columns of a wider
// matrix can be used in place.
void multiplyTransposed(const float* a, size_t lda, const float* b, size_t ldb, float* c,
                        size_t ldc, size_t m, size_t n, size_t k, float alpha);

// c[m × n] = a[m × k] · b[k × n], strides as above.
void multiply(const float* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc,
              size_t m, size_t n, size_t k);

// Makes the library ready for products on one thread and on `threads`
// (one alone under ThreadSanitizer): its kernels generated, which every
// thread's products share, some 25 ms that the first products would
// otherwise pay for. Any thread.
void prepareProducts(int threads);

// How many threads the products of every thread may use from now on, at
// least 1; 1 until this is called, and always under ThreadSanitizer. It
// takes effect at the next product, in a computation under way too.
// OpenMP's threads spin between calls unless OMP_WAIT_POLICY=passive,
// which the executable sets as it starts.
void setMatrixThreads(int threads);

}  // namespace velmora::neural
