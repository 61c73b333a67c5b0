#pragma once
// The finished-file check of a render read from the MP4 file's own index (its "moov" box) in
// place of an ffprobe run: whether the file holds a picture, and the length ffprobe reports as
// its format's duration, to the bit. ffmpeg's MP4 reader takes that length from the movie
// header's duration in its time scale, rescaled to microseconds; ffprobe prints it with six
// decimals, and the probe reads that text back.
//
// Answers only for the layout ffmpeg's MP4 writer gives a render (one index, not fragmented, an
// H.264 picture track with frames, a known length in a time scale below 2^31, no box nested
// deeper than ffmpeg's reader goes); anything else is absent, and the caller asks ffprobe. Pure and
// safe from any thread; reading the file blocks the caller.

#include <filesystem>
#include <optional>
#include <string_view>

namespace morvale {

// The index's payload (the bytes after the "moov" box's header).
std::optional<double> moov_length_with_picture(std::string_view moov);

// The file's index, found among its top-level boxes.
std::optional<double> mp4_length_with_picture(const std::filesystem::path& file);

// The probe's reading of a length of `ticks` in `time_scale` ticks a second: microseconds
// rounded half away from zero, printed with six decimals, read back with the number rule.
std::optional<double> probed_length(std::uint64_t ticks, std::uint32_t time_scale);

}  // namespace morvale
