#pragma once
// Where a clip's picture and sound begin once ffmpeg has read it with a render's trim options.
// A trim start between two frames leaves the first picture up to a frame after the cut, while
// the sound is cut at the sample; a file's sound may also begin later or earlier than its
// picture. The render lines the sound up with the picture from these times.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/media_tools.hpp"

namespace morvale {

// Seconds on the input's own clock after the trim start; absent when the stream gave nothing.
struct StreamStarts {
  std::optional<double> picture_secs;
  std::optional<double> sound_secs;
};

// One short ffmpeg run over the segment's input, with the render's own input options, that
// decodes only the first frame of the picture and of the sound. Never fails: what it cannot
// learn is absent, as is all of it when the run is still going after time_limit (it is killed:
// nothing watches it for a cancel, so a clip that never delivers must not hold the render).
StreamStarts probe_stream_starts(const std::filesystem::path& ffmpeg_path,
                                 const ConcatSegment& segment,
                                 std::chrono::milliseconds time_limit = kProbeTimeLimit);

// The same for every segment with sound, side by side, written into each segment's
// sound_delay_samples (0 where a start is unknown or the segment has no sound).
std::vector<ConcatSegment> with_sound_delays(const std::filesystem::path& ffmpeg_path,
                                             std::vector<ConcatSegment> segments);

// The first times the probe run's log reports for its picture and its sound.
StreamStarts parse_stream_starts(std::string_view log);

// The sound's start after the picture's, in whole samples at 44100 Hz; 0 when either is absent.
std::int64_t sound_delay_samples(const StreamStarts& starts);

}  // namespace morvale
