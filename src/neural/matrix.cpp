#include "neural/matrix.h"

#include <cblas.h>

#include <algorithm>
#include <vector>

#include "neural/half.h"

namespace velmora::neural {

void linear(const float* x, size_t rows, size_t inputs, const float* weight, const float* bias,
            size_t outputs, float* y) {
  const auto m = static_cast<blasint>(rows);
  const auto n = static_cast<blasint>(outputs);
  const auto k = static_cast<blasint>(inputs);
  if (bias) {
    for (size_t r = 0; r < rows; ++r) std::copy(bias, bias + outputs, y + r * outputs);
  }
  const float beta = bias ? 1.f : 0.f;
  if (rows == 1) {
    cblas_sgemv(CblasRowMajor, CblasNoTrans, n, k, 1.f, weight, k, x, 1, beta, y, 1);
  } else {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.f, x, k, weight, k, beta, y, n);
  }
}

void Matrix::row(size_t r, float* to) const {
  if (type == Type::f32) {
    const float* from = static_cast<const float*>(data) + r * cols;
    std::copy(from, from + cols, to);
  } else {
    halvesToFloats(static_cast<const char*>(data) + 2 * r * cols, cols, to);
  }
}

void linear(const float* x, size_t rows, const Matrix& weight, const float* bias, float* y) {
  if (weight.type == Matrix::Type::f32) {
    linear(x, rows, weight.cols, static_cast<const float*>(weight.data), bias, weight.rows, y);
    return;
  }
  if (rows == 1) {
    halfMatrixVector(weight.data, weight.rows, weight.cols, x, y);
    if (bias) {
      for (size_t i = 0; i < weight.rows; ++i) y[i] += bias[i];
    }
    return;
  }
  thread_local std::vector<float> floats;
  floats.resize(weight.rows * weight.cols);
  halvesToFloats(weight.data, floats.size(), floats.data());
  linear(x, rows, weight.cols, floats.data(), bias, weight.rows, y);
}

void multiplyTransposed(const float* a, size_t lda, const float* b, size_t ldb, float* c,
                        size_t ldc, size_t m, size_t n, size_t k, float alpha) {
  if (m == 1) {
    cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<blasint>(n), static_cast<blasint>(k),
                alpha, b, static_cast<blasint>(ldb), a, 1, 0.f, c, 1);
    return;
  }
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(m),
              static_cast<blasint>(n), static_cast<blasint>(k), alpha, a, static_cast<blasint>(lda),
              b, static_cast<blasint>(ldb), 0.f, c, static_cast<blasint>(ldc));
}

void multiply(const float* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc,
              size_t m, size_t n, size_t k) {
  if (m == 1) {
    cblas_sgemv(CblasRowMajor, CblasTrans, static_cast<blasint>(k), static_cast<blasint>(n), 1.f, b,
                static_cast<blasint>(ldb), a, 1, 0.f, c, 1);
    return;
  }
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint>(m),
              static_cast<blasint>(n), static_cast<blasint>(k), 1.f, a, static_cast<blasint>(lda),
              b, static_cast<blasint>(ldb), 0.f, c, static_cast<blasint>(ldc));
}

void setMatrixThreads(int threads) { openblas_set_num_threads(std::max(threads, 1)); }

}  // namespace velmora::neural
