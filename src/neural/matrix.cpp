#include "neural/matrix.h"

#include <dlfcn.h>
#include <oneapi/dnnl/dnnl.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "neural/half.h"
#include "neural/vector_math.h"

namespace velmora::neural {

namespace {

// oneDNN and its OpenMP runtime, loaded (dlopen) by the first product
// rather than linked: every library that the executable maps at its start
// counts against a memory limit and the start's time, and a run that
// decodes with another engine never needs them. Only the header's types
// are used at build time.
struct MatrixCalls {
  decltype(&dnnl_sgemm) sgemm = nullptr;
  void (*setThreads)(int) = nullptr;
  // The runtime's own entry points for a parallel region, which the
  // compiler emits for `#pragma omp parallel` (libgomp's documented ABI),
  // and the thread's place in it: null with another runtime, and then
  // our own products run on one thread.
  void (*parallelStart)(void (*)(void*), void*, unsigned) = nullptr;
  void (*parallelEnd)() = nullptr;
  int (*threadNumber)() = nullptr;
  int (*teamSize)() = nullptr;
};

const MatrixCalls& matrixCalls() {
  static const MatrixCalls calls = [] {
    MatrixCalls found;
    for (const char* name : {"libdnnl.so.3", "libdnnl.so.2"}) {
      void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (!library) continue;
      // The OpenMP runtime comes with it, as its dependency.
      found.sgemm = reinterpret_cast<decltype(&dnnl_sgemm)>(::dlsym(library, "dnnl_sgemm"));
      found.setThreads = reinterpret_cast<void (*)(int)>(::dlsym(library, "omp_set_num_threads"));
      found.parallelStart = reinterpret_cast<void (*)(void (*)(void*), void*, unsigned)>(
          ::dlsym(library, "GOMP_parallel_start"));
      found.parallelEnd = reinterpret_cast<void (*)()>(::dlsym(library, "GOMP_parallel_end"));
      found.threadNumber = reinterpret_cast<int (*)()>(::dlsym(library, "omp_get_thread_num"));
      found.teamSize = reinterpret_cast<int (*)()>(::dlsym(library, "omp_get_num_threads"));
      if (found.sgemm && found.setThreads) break;
    }
    return found;
  }();
  if (!calls.sgemm || !calls.setThreads) {
    throw std::runtime_error("the matrix library (oneDNN, libdnnl) cannot be loaded");
  }
  return calls;
}

// The threads that products may use, from setMatrixThreads(): 1 unless
// asked. OpenMP keeps the count per thread, and a thread starts with the
// count of OMP_NUM_THREADS or the number of cores, so each thread sets its
// own before its first product and again after a change.
std::atomic<int> wantedThreads{1};
thread_local int threadsSet = 0;
// Whether this thread is a member of a team (runAsTeam): the team's work
// is already shared among the threads, and a product of one member runs
// on that member alone.
thread_local bool inTeam = false;

int threadsHere() { return inTeam ? 1 : wantedThreads.load(std::memory_order_relaxed); }

void useWantedThreads(const MatrixCalls& calls) {
  const int wanted = threadsHere();
  if (threadsSet != wanted) {
    calls.setThreads(wanted);
    threadsSet = wanted;
  }
}

// Runs work(member, members) on `threads` threads of the runtime's team
// at once, the calling thread as member 0: the threads that oneDNN's
// products use, so that no second pool of threads competes with them.
// The team may be smaller than asked (OMP_THREAD_LIMIT, OMP_DYNAMIC, or
// another runtime: then the calling thread alone).
template <typename Work>
void onThreads(int threads, const Work& work) {
  const MatrixCalls& calls = matrixCalls();
  if (threads <= 1 || !calls.parallelStart || !calls.parallelEnd || !calls.threadNumber ||
      !calls.teamSize) {
    work(size_t{0}, size_t{1});
    return;
  }
  struct Shared {
    const Work* work;
    const MatrixCalls* calls;
  } shared{&work, &calls};
  auto run = [](void* data) {
    const auto& s = *static_cast<const Shared*>(data);
    (*s.work)(static_cast<size_t>(s.calls->threadNumber()),
              static_cast<size_t>(std::max(s.calls->teamSize(), 1)));
  };
  calls.parallelStart(run, &shared, static_cast<unsigned>(threads));
  run(&shared);
  calls.parallelEnd();
}

// Member `member` of `members`'s share of `count` items: blocks of whole
// multiples of `unit`, the last one shorter (or empty).
std::pair<size_t, size_t> shareOf(size_t count, size_t unit, size_t member, size_t members) {
  const size_t block = ((count + members - 1) / members + unit - 1) / unit * unit;
  const size_t begin = std::min(count, member * block);
  return {begin, std::min(count, begin + block)};
}

void spinOnce(unsigned& spins) {
  // A member that arrives first waits for the others by spinning, which
  // the steps between meetings are too short to avoid; but if the others
  // do not come soon (more members than cores), it lets them run.
  if (++spins < 4096) {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

void gemm(bool transposeA, bool transposeB, size_t m, size_t n, size_t k, float alpha,
          const float* a, size_t lda, const float* b, size_t ldb, float beta, float* c,
          size_t ldc) {
  const MatrixCalls& calls = matrixCalls();
  useWantedThreads(calls);
  // oneDNN's products are row-major, as every matrix here is.
  calls.sgemm(transposeA ? 'T' : 'N', transposeB ? 'T' : 'N', static_cast<dnnl_dim_t>(m),
              static_cast<dnnl_dim_t>(n), static_cast<dnnl_dim_t>(k), alpha, a,
              static_cast<dnnl_dim_t>(lda), b, static_cast<dnnl_dim_t>(ldb), beta, c,
              static_cast<dnnl_dim_t>(ldc));
}

void linear(const float* x, size_t rows, size_t inputs, const float* weight, const float* bias,
            size_t outputs, float* y) {
  if (bias) {
    for (size_t r = 0; r < rows; ++r) std::copy(bias, bias + outputs, y + r * outputs);
  }
  gemm(false, true, rows, outputs, inputs, 1.f, x, inputs, weight, inputs, bias ? 1.f : 0.f, y,
       outputs);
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
    const auto* halves = static_cast<const char*>(weight.data);
    splitRows(weight.rows, 2 * weight.rows * weight.cols, [&](size_t begin, size_t end) {
      halfMatrixVector(halves + 2 * begin * weight.cols, end - begin, weight.cols, x, y + begin);
    });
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

void splitRows(size_t rows, size_t bytes, const std::function<void(size_t, size_t)>& part) {
  // Waking a sleeping thread costs about 20 µs, what a product of 150,000
  // halves takes: only products that read 2 MB and more are split.
  constexpr size_t kWorthSplitting = size_t{2} << 20;
  const int threads = bytes >= kWorthSplitting ? threadsHere() : 1;
  onThreads(threads, [&](size_t member, size_t members) {
    // Blocks of whole cache lines of output.
    const auto [begin, end] = shareOf(rows, 16, member, members);
    if (begin < end) part(begin, end);
  });
}

void linearRows(const float* x, const Matrix& weight, const float* bias, float* y, size_t begin,
                size_t end) {
  if (begin >= end) return;
  if (weight.type == Matrix::Type::f16) {
    halfMatrixVector(static_cast<const char*>(weight.data) + 2 * begin * weight.cols, end - begin,
                     weight.cols, x, y + begin);
  } else {
    const auto* rows = static_cast<const float*>(weight.data);
    for (size_t i = begin; i < end; ++i) y[i] = dot(rows + i * weight.cols, x, weight.cols);
  }
  if (bias) {
    for (size_t i = begin; i < end; ++i) y[i] += bias[i];
  }
}

std::pair<size_t, size_t> Team::share(size_t count, size_t unit) const {
  return shareOf(count, unit, member_, size_);
}

void Team::meet() {
  if (size_ == 1) return;
  const unsigned generation = meeting_->generation.load(std::memory_order_acquire);
  if (meeting_->arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == size_) {
    meeting_->arrived.store(0, std::memory_order_relaxed);
    meeting_->generation.store(generation + 1, std::memory_order_release);
    return;
  }
  unsigned spins = 0;
  while (meeting_->generation.load(std::memory_order_acquire) == generation) spinOnce(spins);
}

void runAsTeam(const std::function<void(Team&)>& work) {
  Team::Meeting meeting;
  onThreads(threadsHere(), [&](size_t member, size_t members) {
    const bool was = std::exchange(inTeam, true);
    Team team(&meeting, member, members);
    work(team);
    inTeam = was;
  });
}

void multiplyTransposed(const float* a, size_t lda, const float* b, size_t ldb, float* c,
                        size_t ldc, size_t m, size_t n, size_t k, float alpha) {
  gemm(false, true, m, n, k, alpha, a, lda, b, ldb, 0.f, c, ldc);
}

void multiply(const float* a, size_t lda, const float* b, size_t ldb, float* c, size_t ldc,
              size_t m, size_t n, size_t k) {
  gemm(false, false, m, n, k, 1.f, a, lda, b, ldb, 0.f, c, ldc);
}

namespace {

int allowedThreads(int threads) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer cannot see the OpenMP runtime's hand-overs (it is not
  // instrumented), and would take every product's output for a race.
  threads = 1;
#endif
  return std::max(threads, 1);
}

}  // namespace

void prepareProducts(int threads) {
  const MatrixCalls& calls = matrixCalls();
  constexpr size_t kSide = 64;
  std::vector<float> a(kSide * kSide, 0.f), c(kSide * kSide);
  for (int t : {1, allowedThreads(threads)}) {
    calls.setThreads(t);
    threadsSet = t;
    for (char b : {'N', 'T'}) {
      calls.sgemm('N', b, kSide, kSide, kSide, 1.f, a.data(), kSide, a.data(), kSide, 0.f, c.data(),
                  kSide);
    }
    onThreads(t, [](size_t, size_t) {});
  }
}

void setMatrixThreads(int threads) {
  wantedThreads.store(allowedThreads(threads), std::memory_order_relaxed);
}

}  // namespace velmora::neural
