#include "speech/whisper/log_mel.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "neural/matrix.h"

namespace velmora::whisper {

std::variant<LogMel, std::string> LogMel::parse(const std::string& text, int melBins) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return std::string("preprocessor_config.json is not a JSON object");
  if (j.value("sampling_rate", 0) != kSampleRate || j.value("n_fft", 0) != kWindow ||
      j.value("hop_length", 0) != kHop) {
    return std::string("preprocessor_config.json asks for another rate, window or hop");
  }
  if (!j.contains("mel_filters") || !j["mel_filters"].is_array()) {
    return std::string("preprocessor_config.json has no mel_filters");
  }
  const auto& rows = j["mel_filters"];
  // Stored as mel × frequency by some versions, frequency × mel by others.
  const bool melMajor = rows.size() == static_cast<size_t>(melBins);
  const size_t outer = melMajor ? melBins : kBins;
  const size_t inner = melMajor ? kBins : melBins;
  if (rows.size() != outer) return std::string("mel_filters has the wrong shape");
  LogMel mel;
  mel.melBins_ = melBins;
  mel.filters_.assign(static_cast<size_t>(melBins) * kBins, 0.f);
  for (size_t r = 0; r < outer; ++r) {
    if (!rows[r].is_array() || rows[r].size() != inner) {
      return std::string("mel_filters has the wrong shape");
    }
    for (size_t c = 0; c < inner; ++c) {
      if (!rows[r][c].is_number())
        return std::string("mel_filters holds a value that is no number");
      const size_t m = melMajor ? r : c;
      const size_t f = melMajor ? c : r;
      mel.filters_[m * kBins + f] = rows[r][c].get<float>();
    }
  }
  // One matrix product gives every frame's spectrum: the Hann window is
  // folded into the cosine and sine rows.
  mel.basis_.resize(size_t{2} * kBins * kWindow);
  for (int n = 0; n < kWindow; ++n) {
    const double window = 0.5 - 0.5 * std::cos(2 * M_PI * n / kWindow);
    for (int f = 0; f < kBins; ++f) {
      const double angle = 2 * M_PI * static_cast<double>(f) * n / kWindow;
      mel.basis_[f * kWindow + n] = static_cast<float>(window * std::cos(angle));
      mel.basis_[(kBins + f) * kWindow + n] = static_cast<float>(-window * std::sin(angle));
    }
  }
  return mel;
}

std::vector<float> LogMel::compute(std::span<const float> samples, int frames) const {
  frames = std::clamp(frames, 1, kFramesPerWindow);
  const size_t length = static_cast<size_t>(frames) * kHop;
  const size_t half = kWindow / 2;
  // The signal from half a window before its start to half a window past
  // `length`. Before the start it is mirrored, as a centred transform
  // reads it. Past the end of a whole 30 s window it is mirrored too; a
  // shorter window stands for the start of a padded one, so past its end
  // come the samples that follow, or silence.
  std::vector<float> signal(length + kWindow, 0.f);
  const size_t whole = static_cast<size_t>(kFramesPerWindow) * kHop;
  auto at = [&](size_t i) { return i < samples.size() && i < whole ? samples[i] : 0.f; };
  for (size_t i = 0; i < length + half; ++i) signal[half + i] = at(i);
  for (size_t i = 1; i <= half; ++i) signal[half - i] = at(i);
  if (length == whole) {
    for (size_t i = 1; i <= half; ++i) signal[half + length - 1 + i] = at(length - 1 - i);
  }
  std::vector<float> framed(static_cast<size_t>(frames) * kWindow);
  for (int t = 0; t < frames; ++t) {
    std::copy_n(signal.begin() + static_cast<ptrdiff_t>(t) * kHop, kWindow,
                framed.begin() + static_cast<ptrdiff_t>(t) * kWindow);
  }
  std::vector<float> spectrum(static_cast<size_t>(frames) * 2 * kBins);
  neural::linear(framed.data(), frames, kWindow, basis_.data(), nullptr, size_t{2} * kBins,
                 spectrum.data());
  std::vector<float> power(static_cast<size_t>(frames) * kBins);
  for (int t = 0; t < frames; ++t) {
    const float* s = &spectrum[static_cast<size_t>(t) * 2 * kBins];
    for (int f = 0; f < kBins; ++f)
      power[t * kBins + f] = s[f] * s[f] + s[kBins + f] * s[kBins + f];
  }
  std::vector<float> byFrame(static_cast<size_t>(frames) * melBins_);
  neural::linear(power.data(), frames, kBins, filters_.data(), nullptr, melBins_, byFrame.data());

  std::vector<float> out(static_cast<size_t>(melBins_) * frames);
  float loudest = -100.f;
  for (int t = 0; t < frames; ++t) {
    for (int m = 0; m < melBins_; ++m) {
      const float v = std::log10(std::max(byFrame[t * melBins_ + m], 1e-10f));
      out[static_cast<size_t>(m) * frames + t] = v;
      loudest = std::max(loudest, v);
    }
  }
  // A window shorter than 30 s stands for one padded with silence, whose
  // frames are at the floor and so never the loudest: clipping against the
  // real frames alone gives the same values.
  for (float& v : out) v = (std::max(v, loudest - 8.f) + 4.f) / 4.f;
  return out;
}

}  // namespace velmora::whisper
