#include "audio/voicing.h"

#include <cmath>
#include <vector>

namespace velmora {
namespace {

constexpr size_t kShortestPeriod = 16000 / 400;
// Periods are looked for from 800 Hz on, so that a higher pitch is seen
// for what it is.
constexpr size_t kShortestSearched = 16000 / 800;
// A low male voice reads at 70-90 Hz: with 80 Hz the lowest, the librivox
// reader's steps were voiced in 45% of the loud ones (0880), and his words
// showed 1.5 s after he began; at 70 Hz, 71%.
constexpr size_t kLongestPeriod = 16000 / 70;
constexpr double kLeastPeak = 0.6;

}  // namespace

bool isVoiced(std::span<const int16_t> step) { return voicedPeriod(step).has_value(); }

std::optional<double> voicedPeriod(std::span<const int16_t> step) {
  // Too short to hold two of a voice's shortest periods.
  if (step.size() < 2 * kShortestPeriod + 2) return std::nullopt;
  // A period compared over a quarter of the step at least: the longest
  // (70 Hz, a low voice) fits a 20 ms step.
  const size_t longest = std::min(kLongestPeriod + 1, step.size() * 3 / 4);
  std::vector<double> x(step.size());
  double mean = 0;
  for (int16_t s : step) mean += s;
  mean /= static_cast<double>(step.size());
  // The energy before each sample: each lag's two parts' energies come
  // from it at once, a third of what summing them at every lag costs (the
  // pipeline asks this of every loud step).
  std::vector<double> energy(step.size() + 1, 0.0);
  for (size_t i = 0; i < step.size(); ++i) {
    x[i] = step[i] - mean;
    energy[i + 1] = energy[i] + x[i] * x[i];
  }
  // The correlation at each lag, normalised by the energy of the two parts.
  auto correlation = [&x, &energy](size_t lag) {
    const size_t n = x.size() - lag;
    double ab = 0;
    for (size_t i = 0; i < n; ++i) ab += x[i] * x[i + lag];
    const double aa = energy[n];
    const double bb = energy[x.size()] - energy[lag];
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
  };
  // The first strong peak is the period: one shorter than a voice's (a
  // beep, a whistle) is no voice, however periodic.
  double before = correlation(kShortestSearched - 1);
  double at = correlation(kShortestSearched);
  for (size_t lag = kShortestSearched; lag < longest; ++lag) {
    const double after = correlation(lag + 1);
    if (at > before && at >= after && at > kLeastPeak) {
      if (lag < kShortestPeriod) return std::nullopt;
      // The top of the parabola through the peak and its neighbours.
      const double bend = before - 2 * at + after;
      return static_cast<double>(lag) + (bend != 0 ? 0.5 * (before - after) / bend : 0.0);
    }
    before = at;
    at = after;
  }
  return std::nullopt;
}

}  // namespace velmora
