#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct soxr;

namespace velmora {

// Streaming conversion of mono float audio at any rate to 16-bit samples
// at a fixed rate (libsoxr), clipped. A change of input rate flushes the
// old stream and starts a new one.
class Resampler {
 public:
  explicit Resampler(double outputRate) : outputRate_(outputRate) {}
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Appends to `out` what `in`, at `inputRate`, gives so far. False when
  // no converter can be made for that rate: nothing is converted then.
  bool convert(double inputRate, std::span<const float> in, std::vector<int16_t>& out);

  // Appends what the stream still holds back.
  void flush(std::vector<int16_t>& out);

 private:
  void run(const float* in, size_t length, std::vector<int16_t>& out);

  const double outputRate_;
  double inputRate_ = 0;
  soxr* soxr_ = nullptr;
};

}  // namespace velmora
