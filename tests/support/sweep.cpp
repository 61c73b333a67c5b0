/*
 * Builds the sweep's opening as a marker, finds it in a render by correlation near an expected
 * offset, and measures the level and silent runs of stretches.
 */
#include "support/sweep.hpp"

#include <algorithm>
#include <cmath>

namespace morvale::testing {

std::vector<float> sweep_start(std::size_t rate, std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(rate);
    // The phase 2π(200t+300t²) gives an instantaneous frequency of 200 + 600t Hz; at rate 48000,
    // sample 48000 is 1 s in and at 800 Hz.
    samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * (200 * t + 300 * t * t)));
  }
  return samples;
}

std::size_t best_match(const std::vector<float>& samples, const std::vector<float>& marker,
                       std::size_t expected, std::size_t reach) {
  double best = -1e30;
  std::size_t best_at = 0;
  // The start is clamped at 0 so an expected offset below reach cannot wrap; offsets whose marker
  // would run past the end are skipped, and if none fits the answer is 0.
  for (std::size_t at = expected > reach ? expected - reach : 0;
       at <= expected + reach && at + marker.size() <= samples.size(); ++at) {
    double sum = 0;
    for (std::size_t i = 0; i < marker.size(); ++i) sum += samples[at + i] * marker[i];
    if (sum > best) best = sum, best_at = at;
  }
  return best_at;
}

double rms_db(const std::vector<float>& samples, std::size_t from, std::size_t length) {
  double sum = 0;
  for (std::size_t i = from; i < from + length && i < samples.size(); ++i)
    sum += samples[i] * samples[i];
  // Divides by the full length, so samples past the end count as silence; 1e-30 keeps an all-zero
  // stretch at -300 dB.
  return 10 * std::log10(sum / static_cast<double>(length) + 1e-30);
}

std::size_t longest_quiet(const std::vector<float>& samples, std::size_t end) {
  std::size_t longest = 0, run = 0;
  for (std::size_t i = 0; i < end && i < samples.size(); ++i) {
    run = std::fabs(samples[i]) < 1e-3f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace morvale::testing
