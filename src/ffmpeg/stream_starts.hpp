#pragma once
// Where a clip's picture and sound begin once ffmpeg has read it with a render's trim options.
// A trim start between two frames leaves the first picture up to a frame after the cut, while
// the sound is cut at the sample; a file's sound may also begin later or earlier than its
// picture. The render lines the sound up with the picture from these times.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/render_graph.hpp"
#include "model/result.hpp"

namespace morvale {

// Seconds on the input's own clock after the trim start; absent when the stream gave nothing.
struct StreamStarts {
  std::optional<double> picture_secs;
  std::optional<double> sound_secs;
};

// Two short ffmpeg runs over the segment's input, with the render's own input options, one per
// stream, each decoding only the first frame of its stream: neither holds the other's frames,
// however far apart in the file the two begin. Both are killed once cancel_flag is set (looked
// at every 100 ms) or once they run past time_limit. A stream that gives no frame is absent; a
// run that cannot start, fails, is cancelled or reaches its limit fails the whole, with
// "Generation cancelled" for a cancel and otherwise "Could not find where the sound of {path}
// begins: " and the cause; for a run that could decode nothing from the trim start on, the
// cause begins "the clip could not be read at {start, three decimals} s: ".
Result<StreamStarts> probe_stream_starts(const std::filesystem::path& ffmpeg_path,
                                         const ConcatSegment& segment,
                                         const std::atomic<bool>* cancel_flag,
                                         std::chrono::milliseconds time_limit = kProbeTimeLimit);

// sound_delay_samples of the segment's probe_stream_starts; 0 for a segment without sound, which
// runs nothing.
Result<std::int64_t> measure_sound_delay(const std::filesystem::path& ffmpeg_path,
                                         const ConcatSegment& segment,
                                         const std::atomic<bool>* cancel_flag,
                                         std::chrono::milliseconds time_limit = kProbeTimeLimit);

// How a segment's sound_delay_samples is learnt: measure_sound_delay, or a run's cache of it.
using SoundDelayProbe = std::function<Result<std::int64_t>(const ConcatSegment& segment)>;

// The segments with sound_delay_samples filled in from probe, a few side by side; the first
// failure (in segment order) fails the whole, since a render lined up by a guess is out of sync.
Result<std::vector<ConcatSegment>> with_sound_delays(const SoundDelayProbe& probe,
                                                     std::vector<ConcatSegment> segments);

// The first times a probe run's log reports for its picture and its sound.
StreamStarts parse_stream_starts(std::string_view log);

// The sound's start after the picture's, in whole samples at 44100 Hz; 0 when either is absent.
std::int64_t sound_delay_samples(const StreamStarts& starts);

}  // namespace morvale
