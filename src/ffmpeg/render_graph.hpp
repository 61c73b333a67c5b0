#pragma once
// The command line of a render: the filter graph that scales, overlays, joins and mixes the
// clips into one 30 fps picture and one 44100 Hz stereo sound, and ffmpeg's argument vector
// around it. Pure: nothing runs, nothing is read; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace morvale {

// One input of the render, built from one pick.
struct ConcatSegment {
  std::optional<double> trim_start_secs;
  std::optional<double> trim_end_secs;  // only decides whether the input is limited
  std::string path;
  std::optional<std::string> overlay_file;  // bare script name inside the overlay work folder
  double duration_secs = 0;                 // the pick's length after trimming, >= 0
  bool has_audio = false;
  // How many samples (at 44100 Hz) the clip's sound begins after its first picture once its
  // input is read with the trim options above; negative when the sound begins first. Learnt
  // from the input itself before the render (measure_sound_delay).
  std::int64_t sound_delay_samples = 0;
  friend bool operator==(const ConcatSegment&, const ConcatSegment&) = default;
};

// Whether the render takes a music input: audio settings that name a music file.
bool has_music(const std::optional<AudioSettings>& audio);

// Segment durations added in segment order (the printed fade start depends on that order).
double planned_length(const std::vector<ConcatSegment>& segments);

// How many frames of the 30 fps output each segment's picture (and, at 1470 samples a frame,
// its sound) lasts. Each join is put on the frame nearest to its planned time, the running sum
// of the lengths, so every segment is rounded alike and the file ends within half a frame of
// the planned length.
std::vector<std::uint64_t> segment_frames(const std::vector<ConcatSegment>& segments);

// The input options of one segment: its trim options, then "-i" and its path.
std::vector<std::string> segment_input_args(const ConcatSegment& segment);

// The filter graph text: the chains joined with ";".
std::string build_filter_graph(const std::vector<ConcatSegment>& segments, std::uint32_t width,
                               std::uint32_t height, ScaleMode scale_mode,
                               const std::optional<AudioSettings>& audio_settings);

// ffmpeg's arguments after the program name, each one argument. Paths are passed as given.
std::vector<std::string> build_render_args(const std::vector<ConcatSegment>& segments,
                                           const std::string& output_path, std::uint32_t width,
                                           std::uint32_t height, ScaleMode scale_mode,
                                           const std::optional<AudioSettings>& audio_settings);

}  // namespace morvale
