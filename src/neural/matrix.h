#pragma once

#include <cstddef>

namespace velmora::neural {

// Row-major matrix products over the system's BLAS (OpenBLAS). The
// weights of a linear layer are kept as the model files store them,
// `outputs` rows of `inputs` values.
//
// Any thread may call these; calls on different threads do not share
// state. They run on as many threads as setMatrixThreads() allowed.

// y[rows × outputs] = x[rows × inputs] · weightᵀ (+ bias, when not null).
// One row goes through a matrix-vector product: the packaged OpenBLAS
// runs a one-row matrix product about six times slower.
void linear(const float* x, size_t rows, size_t inputs, const float* weight, const float* bias,
            size_t outputs, float* y);

// c[m × n] = alpha · a[m × k] · bᵀ, where b is n × k; each matrix with its
// own row stride (lda, ldb, ldc), so that one head's columns of a wider
// matrix can be used in place.
void multiplyTransposed(const float* a, size_t lda, const float* b, size_t ldb, float* c,
                        size_t ldc, size_t m, size_t n, size_t k, float alpha);

// c[m × n] = a[m × k] · b[k × n], strides as above.
void multiply(const float* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc,
              size_t m, size_t n, size_t k);

// How many threads the BLAS may use from now on, at least 1. OpenBLAS's
// threads spin between calls; with one, none is started.
void setMatrixThreads(int threads);

}  // namespace velmora::neural
