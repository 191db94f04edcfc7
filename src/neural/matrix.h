#pragma once

#include <cstddef>
#include <cstdint>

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

// c[m × n] = alpha · a[m × k] · bᵀ, where b is n × k; each matrix with its
// own row stride (lda, ldb, ldc), so that one head's columns of a wider
// matrix can be used in place.
void multiplyTransposed(const float* a, size_t lda, const float* b, size_t ldb, float* c,
                        size_t ldc, size_t m, size_t n, size_t k, float alpha);

// c[m × n] = a[m × k] · b[k × n], strides as above.
void multiply(const float* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc,
              size_t m, size_t n, size_t k);

// How many threads the products of every thread may use from now on, at
// least 1; 1 until this is called, and always under ThreadSanitizer. It
// takes effect at the next product, in a computation under way too.
// OpenMP's threads spin between calls unless OMP_WAIT_POLICY=passive,
// which the executable sets as it starts.
void setMatrixThreads(int threads);

}  // namespace velmora::neural
