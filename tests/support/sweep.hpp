#pragma once
// Where the passes of looped music begin, for music made as a sweep from 200 Hz up at half scale
// (0.5 sin(2π(200t + 300t²))): every stretch of it is unlike every other, so where a pass begins
// shows to the sample. The loop tests and the loop benchmark read renders with these.

#include <cstddef>
#include <vector>

namespace morvale::testing {

// The sweep's first `count` samples at `rate` Hz, the mark of where a pass begins.
std::vector<float> sweep_start(std::size_t rate, std::size_t count);

// Where within `reach` samples of `expected` the marker best matches the samples.
std::size_t best_match(const std::vector<float>& samples, const std::vector<float>& marker,
                       std::size_t expected, std::size_t reach);

// The level in dB of `length` samples from `from` (what lies past the end counts as silence).
double rms_db(const std::vector<float>& samples, std::size_t from, std::size_t length);

// The longest run of samples below -60 dBFS before `end`, in samples.
std::size_t longest_quiet(const std::vector<float>& samples, std::size_t end);

}  // namespace morvale::testing
