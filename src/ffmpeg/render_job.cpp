/*
 * Turns one combination's picks into a rendered file in two steps, with render_to_scratch first
 * and put_in_place after it. render_to_scratch probes every pick into a segment side by side, then
 * fills in each segment's sound delay from the job's cache or from fresh ffmpeg runs. It then
 * creates a scratch file and has one ffmpeg run write into it through its descriptor, and embeds
 * the poster when one is set. The returned ScratchRender shares ownership of the scratch file, so
 * the file lasts until put_in_place moves it over the output or the last copy is dropped.
 */
#include "ffmpeg/render_job.hpp"

#include "ffmpeg/music_loop.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/render_run.hpp"
#include "platform/scratch.hpp"
#include "platform/thread.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

// The length runs from the trim end, or the probed duration when there is none, back to the trim
// start, and is clamped at 0. A 10 s clip trimmed from 2 s gives 8; an unprobeable clip trimmed
// from 2 s gives 0 - 2, kept as 0.
ConcatSegment segment_of(const ClipProbe& probe, const PickClip& pick) {
  auto info = probe(pick.path);
  double probed = info ? info->duration_secs : 0.0;
  double end = pick.trim_end_secs.value_or(probed);
  double start = pick.trim_start_secs.value_or(0.0);
  double length = end - start;  // NaN compares false: 0
  return {pick.trim_start_secs, pick.trim_end_secs,        pick.path,
          pick.overlay_file,    length > 0 ? length : 0.0, info ? info->has_audio : false};
}

// The lambda holds job by reference, so it is only handed to with_sound_delays inside
// render_to_scratch, while job is alive.
SoundDelayProbe measured_each_time(const CombinationJobInputs& job) {
  return [&job](const ConcatSegment& segment) {
    return measure_sound_delay(job.ffmpeg_path, segment, job.cancel_flag.get(),
                               job.probe_time_limit);
  };
}

// The scratch descriptor is the first handed to ffmpeg, which is why inherited_fd_path(0) names
// it; the looped music, if any, takes the next one.
Status render_into(const CombinationJobInputs& job, const std::vector<ConcatSegment>& segments,
                   const platform::ScratchFile& scratch) {
  auto inputs = checked_inputs(segments, job.audio_settings);
  if (!inputs) return std::move(inputs).take_error();
  MusicLoopRequest music{job.ffmpeg_path, job.ffprobe_path, {}, 0, job.cancel_flag.get()};
  if (auto looped = prepare_music_loop(*inputs, music, scratch.folder()); !looped) return looped;
  // The scratch file is removed by its owner after a failure.
  RenderTarget target{platform::inherited_fd_path(0),
                      scratch_muxer(job.output_path),
                      {scratch.fd()},
                      [] {},
                      absolute_text(job.output_path.parent_path().string())};
  return run_render(job.ffmpeg_path, *inputs, target, job.target_width, job.target_height,
                    job.scale_mode, job.cancel_flag.get(), job.overlay_dir);
}

}  // namespace

std::vector<ConcatSegment> probe_segments(const fs::path& ffprobe_path,
                                          const std::vector<PickClip>& picks) {
  return probe_segments(
      [&ffprobe_path](const std::string& path) { return probe_clip_info(ffprobe_path, path); },
      picks);
}

std::vector<ConcatSegment> probe_segments(const ClipProbe& probe,
                                          const std::vector<PickClip>& picks) {
  // The probes are independent: run side by side, a combination of many clips does not wait for
  // each ffprobe in turn before its render can start.
  return platform::side_by_side(picks,
                                [&probe](const PickClip& pick) { return segment_of(probe, pick); });
}

ConcatSegment probe_segment(const ClipProbe& probe, const PickClip& pick) {
  return segment_of(probe, pick);
}

Status concat_clips(const CombinationJobInputs& job, const std::vector<ConcatSegment>& segments,
                    const platform::ScratchFile& scratch) {
  Status done = render_into(job, segments, scratch);
  if (done) return done;
  // The scratch path is handed to naming_the_output so that the failure text names the output file
  // instead.
  return fail(naming_the_output(done.error(), {scratch.path().string()}, job.output_path));
}

Result<ScratchRender> render_to_scratch(const CombinationJobInputs& job) {
  // An overlong output name fails here, before any probe or ffmpeg run starts.
  if (auto fits = fits_a_folder(job.output_path); !fits) return fail(fits.error());
  std::vector<ConcatSegment> segments = job.probe_clip
                                            ? probe_segments(job.probe_clip, job.picks)
                                            : probe_segments(job.ffprobe_path, job.picks);
  // A missing delay cache falls back to measuring each segment under the job's own cancel flag and
  // time limit.
  auto lined_up = with_sound_delays(job.sound_delay ? job.sound_delay : measured_each_time(job),
                                    std::move(segments));
  if (!lined_up) return std::move(lined_up).take_error();
  auto created = create_render_scratch(job.output_slot);
  if (!created) return std::move(created).take_error();
  auto file = std::make_shared<RenderScratch>(std::move(created).value());
  ScratchRender rendered{file->file.path(), std::nullopt, file};
  // Dropped on every failure below, the scratch file is removed with it.
  if (Status done = concat_clips(job, *lined_up, file->file); !done)
    return std::move(done).take_error();
  if (job.thumbnail_path) {
    Status poster = embed_poster(job.ffmpeg_path, file->file, *job.thumbnail_path, job.output_path,
                                 job.cancel_flag.get());
    // A cancel during the poster step fails the whole job, which drops file and removes the
    // scratch file.
    if (!poster && job.cancel_flag && job.cancel_flag->load()) return fail("Generation cancelled");
    // The render stands without its poster; only the cancel above throws it away.
    if (!poster) rendered.poster_failure = poster.error();
  }
  return rendered;
}

Result<RenderedFile> put_in_place(const CombinationJobInputs& job, const ScratchRender& rendered) {
  auto placed = move_into_place(*rendered.file, job.ffprobe_path, job.output_path);
  // When the move fails, that error wins over a poster failure.
  if (!placed) return placed;
  // A poster failure is reported only after the move, so the output is already in place without
  // its poster.
  if (rendered.poster_failure) return fail(*rendered.poster_failure);
  return placed;
}

}  // namespace morvale
