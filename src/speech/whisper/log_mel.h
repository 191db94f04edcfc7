#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velmora::whisper {

// Whisper's input: log-power mel spectra of 16 kHz audio, 10 ms apart.
//
// Each frame is a 400-sample (25 ms) periodic Hann window, centred on its
// time with the signal mirrored at its start; its power over the 201
// frequency bins goes through the model's triangular mel filters, then
// log10 (floored at 1e-10), clipped to 8 below the loudest value of the
// whole window, and mapped by (x + 4) / 4. The filters come from the
// model's preprocessor_config.json rather than being made here, so that a
// model trained with others reads its own.
class LogMel {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kHop = 160;
  static constexpr int kWindow = 400;
  static constexpr int kBins = kWindow / 2 + 1;
  static constexpr int kFramesPerWindow = 3000;  // 30 s

  // The filters of a preprocessor_config.json text, for `melBins` mel
  // bins, or a line that says why not.
  static std::variant<LogMel, std::string> parse(const std::string& preprocessorConfig,
                                                 int melBins);

  // The spectra of `frames` frames (at most 3000) of `samples`, which are
  // cut to frames × 160 samples or padded with silence to that length:
  // melBins rows of `frames` values, row-major. Any thread.
  std::vector<float> compute(std::span<const float> samples, int frames = kFramesPerWindow) const;

  int melBins() const { return melBins_; }

 private:
  int melBins_ = 0;
  std::vector<float> filters_;  // melBins × kBins
  std::vector<float> basis_;    // (2 · kBins) × kWindow: windowed cosines, then sines
};

}  // namespace velmora::whisper
