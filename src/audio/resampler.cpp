#include "audio/resampler.h"

#include <soxr.h>

namespace velmora {

Resampler::~Resampler() {
  if (soxr_) soxr_delete(soxr_);
}

bool Resampler::convert(double inputRate, std::span<const float> in, std::vector<int16_t>& out) {
  if (inputRate != inputRate_ || !soxr_) {
    flush(out);
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
    inputRate_ = inputRate;
    if (!(inputRate > 0)) return false;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // soxr dithers what it rounds to 16 bits, from a seed of the clock:
    // the same audio would then give other words from run to run.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate_, 1, &error, &io, &quality, nullptr);
    if (error) {
      if (soxr_) soxr_delete(soxr_);
      soxr_ = nullptr;
      return false;
    }
  }
  run(in.data(), in.size(), out);
  return true;
}

void Resampler::flush(std::vector<int16_t>& out) {
  if (soxr_) run(nullptr, 0, out);
}

void Resampler::run(const float* in, size_t length, std::vector<int16_t>& out) {
  // Room for the converted input plus the filter's delay; loop while the
  // output fills up, which only happens when draining.
  size_t room = static_cast<size_t>(static_cast<double>(length) * outputRate_ / inputRate_) + 256;
  for (;;) {
    size_t used = 0;
    size_t made = 0;
    size_t start = out.size();
    out.resize(start + room);
    soxr_process(soxr_, in, length, &used, out.data() + start, room, &made);
    out.resize(start + made);
    if (in) {
      in += used;
      length -= used;
      if (length == 0 && made < room) return;
    } else if (made < room) {
      return;
    }
  }
}

}  // namespace velmora
