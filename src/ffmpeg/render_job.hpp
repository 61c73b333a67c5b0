#pragma once
// The render of one combination: its clips probed, one ffmpeg run that scales, overlays, joins
// and mixes them into one MP4 file while the cancel flag is watched, then the optional poster.
// This is the front the generation run calls; the command line is built in render_graph, ffmpeg
// is run in render_run and the file is put in place in output_placement. Every function blocks
// its calling thread (a worker, never the GTK thread); different calls are independent and may
// run at the same time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/pick_clip.hpp"
#include "ffmpeg/render_graph.hpp"
#include "ffmpeg/stream_starts.hpp"
#include "model/records.hpp"
#include "model/result.hpp"
#include "platform/scratch.hpp"

namespace morvale {

// How a job learns a clip's length and whether it has sound. A run hands its jobs one shared
// cache, since its clips do not change while it runs; empty means probe_clip_info each time.
using ClipProbe = std::function<Result<ClipInfo>(const std::string& path)>;

// What a job is given by the run; read only.
struct CombinationJobInputs {
  std::vector<PickClip> picks;
  std::filesystem::path output_path;  // as the user reads it, in texts
  // Where the file goes: its slot in the run's open output folder (OutputFolder::slot).
  OutputSlot output_slot;
  std::optional<std::string> thumbnail_path;
  std::optional<AudioSettings> audio_settings;
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  ScaleMode scale_mode = ScaleMode::fit;
  std::filesystem::path ffmpeg_path;
  std::filesystem::path ffprobe_path;
  std::shared_ptr<std::atomic<bool>> cancel_flag;
  std::optional<std::filesystem::path> overlay_dir;
  ClipProbe probe_clip;
  // Likewise from the run's cache; empty means measure_sound_delay each time, under the job's
  // cancel flag and probe_time_limit.
  SoundDelayProbe sound_delay;
  std::chrono::milliseconds probe_time_limit = kProbeTimeLimit;
};

// What render_to_scratch leaves: the rendered scratch file and, when the poster step failed, its
// text (the file then has no poster).
struct ScratchRender {
  std::filesystem::path scratch;
  std::optional<std::string> poster_failure;
  // The scratch file itself, made by this program in the output's open folder and written by
  // ffmpeg through its descriptor, with the place it is to take; removed when the last copy goes,
  // unless put in place.
  std::shared_ptr<RenderScratch> file;
};

// A job in two halves, so that the run starts its next render while a finished file is
// checked. render_to_scratch probes, learns where each clip's sound begins, renders and, when a
// poster is set, embeds it, all into a scratch file beside the output; put_in_place checks that
// file for a picture, learns its length as ffprobe reports it (read from the file's index, or
// probed when that cannot tell), moves it over the output and then answers the poster's
// failure, if any. Each removes the scratch file when it fails before the move, and an earlier
// file at the output path is left as it was until the move. An output name longer than a file
// name can be fails at once, before any tool runs.
//
// The scratch file is a platform::ScratchFile of the output's opened folder ending in ".part"
// and the output's extension in lower case when it is a render container, else ".part.mp4";
// ffmpeg writes it through its descriptor, in the container that ending names, and the poster
// step through a second one ending in ".tmp.mp4". When only the poster step fails, the file is
// put in place without its poster and the job fails with the poster's text. When a sound's start
// cannot be learnt the job fails with that text before the render. When the render fails or is
// cancelled (also during the poster step), the scratch file is gone. Failure texts name the
// output file, never the scratch file.
Result<ScratchRender> render_to_scratch(const CombinationJobInputs& job);
Result<RenderedFile> put_in_place(const CombinationJobInputs& job, const ScratchRender& rendered);

// One segment per pick, in order. Never fails: a clip that cannot be probed counts as 0 s long
// and without sound.
std::vector<ConcatSegment> probe_segments(const std::filesystem::path& ffprobe_path,
                                          const std::vector<PickClip>& picks);
std::vector<ConcatSegment> probe_segments(const ClipProbe& probe,
                                          const std::vector<PickClip>& picks);
// The segment of one pick, from its clip's probe.
ConcatSegment probe_segment(const ClipProbe& probe, const PickClip& pick);

// The render proper of the job's segments into its scratch file (create_render_scratch), each
// segment's sound moved by its sound_delay_samples as given: ffmpeg writes the file through its
// descriptor, in the container the file's ending names, with the job's tools, frame, music and
// flag. Without a cancel flag it cannot be cancelled; with an overlay_dir ffmpeg runs there so
// the scripts and "fonts" are found by relative name. Failure texts name the output file, never
// the scratch file, whose contents then count for nothing (its owner removes it).
Status concat_clips(const CombinationJobInputs& job, const std::vector<ConcatSegment>& segments,
                    const platform::ScratchFile& scratch);

}  // namespace morvale
