#include "ffmpeg/concat.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>

#include "ffmpeg/containers.hpp"
#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/mp4_index.hpp"
#include "ffmpeg/stream_starts.hpp"
#include "model/numbers.hpp"
#include "model/utf8.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/scratch.hpp"
#include "platform/thread.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorTailLines = 10;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr double kFrameRate = 30;
constexpr std::uint64_t kSamplesPerFrame = 44100 / 30;
// Far beyond any real video (about 9,500 years), and small enough to stay exact in a double.
constexpr double kMaxFrameIndex = 9e12;

bool has_music(const std::optional<AudioSettings>& audio) {
  return audio && audio->music_path;
}

std::string video_chain(std::size_t i, const ConcatSegment& segment, std::uint64_t frames,
                        const std::string& w, const std::string& h, ScaleMode mode) {
  std::string chain = "[" + std::to_string(i) + ":v]scale=" + w + ":" + h;
  if (mode == ScaleMode::fit) {
    chain +=
        ":force_original_aspect_ratio=decrease,pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black";
  } else {
    chain += ":force_original_aspect_ratio=increase,crop=" + w + ":" + h;
  }
  // The picture starts at zero: after a trim start between two frames its first frame comes up
  // to a frame after the cut, and nothing else would bring it back to the join.
  chain += ",setsar=1,setpts=PTS-STARTPTS,fps=30,format=yuv420p";
  // The script name goes in unescaped: the run names its scripts with letters, digits, '_' and '.'.
  if (segment.overlay_file) chain += ",ass=filename=" + *segment.overlay_file + ":fontsdir=fonts";
  // Exactly the planned frames: a clip that ends early holds its last frame, a longer one is cut.
  const std::string n = std::to_string(frames);
  chain += ",tpad=stop=" + n + ":stop_mode=clone,trim=end_frame=" + n;
  return chain + "[v" + std::to_string(i) + "]";
}

// Lines the sound up with its picture, which starts at zero: a sound that begins later gets
// silence in front, one that begins earlier loses its head; then its samples count from zero.
std::string sound_alignment(std::int64_t delay_samples) {
  std::string align;
  if (delay_samples > 0) align = ",adelay=delays=" + std::to_string(delay_samples) + "S:all=1";
  if (delay_samples < 0) align = ",atrim=start_sample=" + std::to_string(-delay_samples);
  return align + ",asetpts=N/SR/TB";
}

std::string sound_chain(std::size_t i, const ConcatSegment& segment, std::uint64_t frames) {
  std::string chain;
  if (segment.has_audio) {
    chain = "[" + std::to_string(i) +
            ":a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo" +
            sound_alignment(segment.sound_delay_samples);
  } else {
    chain = "anullsrc=r=44100:cl=stereo,atrim=duration=" + numbers::plain(segment.duration_secs);
  }
  // A clip's decoded sound runs past its picture (the AAC encoder's padding), and the join
  // starts each sound where the previous one ended: cut or pad it to exactly its picture.
  const std::string samples = std::to_string(frames * kSamplesPerFrame);
  chain += ",apad=whole_len=" + samples + ",atrim=end_sample=" + samples;
  return chain + "[a" + std::to_string(i) + "]";
}

// Appends the joining chain and answers the label of the clips' joined sound.
std::string append_join(std::vector<std::string>& chains, std::size_t n) {
  if (n == 1) {
    chains.push_back("[v0]null[vout]");
    return "[a0]";
  }
  std::string join;
  for (std::size_t i = 0; i < n; ++i)
    join += "[v" + std::to_string(i) + "][a" + std::to_string(i) + "]";
  chains.push_back(join + "concat=n=" + std::to_string(n) + ":v=1:a=1[vout][aconcat]");
  return "[aconcat]";
}

void append_sound_mix(std::vector<std::string>& chains, const std::string& clips_label,
                      std::size_t n, double length, std::uint64_t samples,
                      const std::optional<AudioSettings>& audio) {
  double clip_volume = audio ? audio->original_volume / 100.0 : 1.0;
  if (!has_music(audio)) {
    chains.push_back(clips_label + "volume=" + numbers::plain(clip_volume) + "[aout]");
    return;
  }
  const std::string length_samples = std::to_string(samples);
  chains.push_back(clips_label + "volume=" + numbers::plain(clip_volume) + "[aclip]");
  std::string music =
      "[" + std::to_string(n) + ":a]volume=" + numbers::plain(audio->music_volume / 100.0);
  const bool trim = audio->music_behavior == MusicBehavior::trim;
  // Ended by the clips, amix drops what it still holds of them when the first input ends: the
  // music is made exactly as long as the clips' sound instead, and the mix runs to both ends.
  if (!trim) music += ",apad=whole_len=" + length_samples + ",atrim=end_sample=" + length_samples;
  chains.push_back(music + "[amusic]");
  // Without normalisation: amix would scale every input by the number of inputs still playing,
  // halving both sounds and raising the clip's when the music stops.
  // The unscaled sum of two loud sounds passes full scale: a limiter with its look-ahead
  // compensated holds it 1 dB under (room for the AAC encoder's overshoot) and passes everything
  // quieter through unchanged. Its first frame's timestamps lose the samples it holds back,
  // which would start the sound late and the fade early: its samples count from zero again, and
  // what it gives back at the end beyond the picture is cut.
  chains.push_back(std::string("[aclip][amusic]amix=inputs=2:duration=") +
                   (trim ? "shortest" : "longest") +
                   ":normalize=0,alimiter=limit=0.891251:level=0:latency=1,asetpts=N/SR/TB,"
                   "atrim=end_sample=" +
                   length_samples + "[amixed]");
  if (audio->fade_out && length > 2) {
    chains.push_back("[amixed]afade=t=out:st=" + numbers::plain(length - 2) + ":d=2[aout]");
  } else {
    chains.push_back("[amixed]anull[aout]");
  }
}

std::string absolute_text(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  if (p.is_absolute()) return path;
  fs::path abs = fs::absolute(p, ec);
  return ec ? path : abs.string();
}

// ffmpeg may run in the overlay work folder, and an output name beginning with '-' would read
// as an option: every path handed over is made absolute against the program's own folder.
std::vector<ConcatSegment> with_absolute_paths(std::vector<ConcatSegment> segments) {
  for (auto& s : segments) s.path = absolute_text(s.path);
  return segments;
}

std::optional<AudioSettings> with_absolute_music(std::optional<AudioSettings> audio) {
  if (has_music(audio)) audio->music_path = absolute_text(*audio->music_path);
  return audio;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Status create_output_folder(const fs::path& output_path) {
  fs::path folder = output_path.parent_path();
  if (folder.empty()) return success();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Failed to create output directory: " + platform::os_error_text(ec));
  return success();
}

// A line of the build banner ffmpeg writes before anything else: its version, then, indented,
// its compiler, its configuration and one line per library ("  libavutil      57. 28.100 / ...").
bool is_banner_line(std::string_view line) {
  if (line.starts_with("ffmpeg version ")) return true;
  if (!line.starts_with("  ")) return false;
  line.remove_prefix(2);
  if (line.starts_with("built with ") || line.starts_with("built on ") ||
      line.starts_with("configuration:"))
    return true;
  if (!line.starts_with("lib")) return false;
  std::size_t at = 3;
  while (at < line.size() && std::isalpha(static_cast<unsigned char>(line[at]))) ++at;
  std::size_t digits = line.find_first_not_of(' ', at);
  return at > 3 && digits > at && digits != std::string_view::npos &&
         std::isdigit(static_cast<unsigned char>(line[digits])) &&
         line.find(" / ") != std::string_view::npos;
}

// The error output without its leading banner: with it, the ten lines kept would be the
// configuration and the library versions, and the cause (a missing clip) would not be seen.
std::string without_banner(const std::string& stderr_text) {
  std::vector<std::string> lines = split_lines(stderr_text);
  std::size_t first = 0;
  while (first < lines.size() && is_banner_line(lines[first])) ++first;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// A full disk shows in the tail only as encoder statistics, so the text says it first.
std::string failure_text(const platform::ExitStatus& status, const std::string& stderr_text) {
  std::string cause = reports_full_disk(stderr_text) ? " the disk is full" : "";
  return "ffmpeg failed (exit " + exit_code_text(status) + "):" + cause + "\n" +
         last_lines(without_banner(stderr_text), kErrorTailLines);
}

// Where ffmpeg writes the render: a path it opens itself, or an open file of ours handed to it
// as /dev/fd/3 with the muxer the file's name would have chosen (the name it does not see).
struct RenderTarget {
  std::string argument;
  std::optional<std::string> muxer;
  std::vector<int> fds;
  std::function<void()> remove;  // what a failed or cancelled render leaves
};

// Watches the running ffmpeg and the cancel flag, looking at the flag at least every 100 ms and
// noticing ffmpeg's end as soon as it comes. Answers the exit status, or the failure text with
// the output file already removed.
Result<platform::ExitStatus> watch_render(platform::Process& ffmpeg, const RenderTarget& target,
                                          const std::atomic<bool>* cancel_flag) {
  for (;;) {
    if (cancel_flag && cancel_flag->load()) {
      ffmpeg.terminate();
      (void)ffmpeg.wait();
      target.remove();
      return fail("Generation cancelled");
    }
    auto state = ffmpeg.wait_for(kPollInterval);
    if (!state) {
      target.remove();
      return fail("Error waiting for ffmpeg: " + state.error());
    }
    if (*state) return **state;
  }
}

ConcatSegment segment_of(const ClipProbe& probe, const PickClip& pick) {
  auto info = probe(pick.path);
  double probed = info ? info->duration_secs : 0.0;
  double end = pick.trim_end_secs.value_or(probed);
  double start = pick.trim_start_secs.value_or(0.0);
  double length = end - start;  // NaN compares false: 0
  return {pick.trim_start_secs, pick.trim_end_secs,        pick.path,
          pick.overlay_file,    length > 0 ? length : 0.0, info ? info->has_audio : false};
}

// The thread that reads ffmpeg's error output to its end, so that ffmpeg never stalls on a full
// pipe while the job thread polls.
struct Drain {
  std::thread thread;
  std::future<std::string> text;
  // Joins the thread; a reader that ended abnormally gives the empty text.
  std::string finish() {
    thread.join();
    try {
      return text.get();
    } catch (...) {
      return {};
    }
  }
};

Result<Drain> start_drain(platform::Process& ffmpeg) {
  std::packaged_task<std::string()> read([pipe = ffmpeg.take_stderr()]() mutable {
    return drain_pipe_to_end(std::optional<platform::Pipe>(std::move(pipe)));
  });
  Drain drain;
  drain.text = read.get_future();
  try {
    drain.thread = std::thread(std::move(read));
  } catch (const std::system_error& e) {
    return fail(std::string("Failed to read ffmpeg output: ") + e.what());
  }
  return drain;
}

}  // namespace

double planned_length(const std::vector<ConcatSegment>& segments) {
  double length = 0;
  for (const auto& s : segments) length += s.duration_secs;
  return length;
}

std::vector<std::uint64_t> segment_frames(const std::vector<ConcatSegment>& segments) {
  // Half-way cases round away from zero, as ffmpeg's fps filter rounds.
  auto nearest_frame = [](double secs) {
    double frame = std::round(secs * kFrameRate);
    if (!(frame > 0)) return std::uint64_t{0};  // NaN too
    return static_cast<std::uint64_t>(std::min(frame, kMaxFrameIndex));
  };
  std::vector<std::uint64_t> frames;
  double end = 0;
  std::uint64_t start_frame = 0;
  for (const auto& s : segments) {
    end += s.duration_secs;
    std::uint64_t end_frame = std::max(start_frame, nearest_frame(end));
    frames.push_back(end_frame - start_frame);
    start_frame = end_frame;
  }
  return frames;
}

std::string build_filter_graph(const std::vector<ConcatSegment>& segments, std::uint32_t width,
                               std::uint32_t height, ScaleMode scale_mode,
                               const std::optional<AudioSettings>& audio_settings) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::vector<std::uint64_t> frames = segment_frames(segments);
  std::vector<std::string> chains;
  for (std::size_t i = 0; i < segments.size(); ++i)
    chains.push_back(video_chain(i, segments[i], frames[i], w, h, scale_mode));
  for (std::size_t i = 0; i < segments.size(); ++i)
    chains.push_back(sound_chain(i, segments[i], frames[i]));
  std::string clips_label = append_join(chains, segments.size());
  std::uint64_t samples = 0;
  for (std::uint64_t f : frames) samples += f * kSamplesPerFrame;
  append_sound_mix(chains, clips_label, segments.size(), planned_length(segments), samples,
                   audio_settings);
  std::string graph;
  for (std::size_t i = 0; i < chains.size(); ++i) graph += (i ? ";" : "") + chains[i];
  return graph;
}

std::vector<std::string> segment_input_args(const ConcatSegment& segment) {
  std::vector<std::string> args;
  if (segment.trim_start_secs)
    args.insert(args.end(), {"-ss", numbers::fixed(*segment.trim_start_secs, 3)});
  if (segment.trim_start_secs || segment.trim_end_secs)
    args.insert(args.end(), {"-t", numbers::fixed(segment.duration_secs, 3)});
  args.insert(args.end(), {"-i", segment.path});
  return args;
}

std::vector<std::string> build_concat_args(const std::vector<ConcatSegment>& segments,
                                           const std::string& output_path, std::uint32_t width,
                                           std::uint32_t height, ScaleMode scale_mode,
                                           const std::optional<AudioSettings>& audio_settings) {
  std::vector<std::string> args;
  for (const auto& s : segments) {
    std::vector<std::string> input = segment_input_args(s);
    args.insert(args.end(), input.begin(), input.end());
  }
  if (has_music(audio_settings)) {
    if (audio_settings->music_behavior == MusicBehavior::loop)
      args.insert(args.end(), {"-stream_loop", "-1"});
    args.insert(args.end(), {"-i", *audio_settings->music_path});
  }
  args.insert(args.end(), {"-filter_complex", build_filter_graph(segments, width, height,
                                                                 scale_mode, audio_settings)});
  args.insert(args.end(),
              {"-map", "[vout]", "-map", "[aout]", "-c:v", "libx264", "-crf", "23", "-preset",
               "fast", "-c:a", "aac", "-ar", "44100", "-ac", "2", "-y", output_path});
  return args;
}

std::string exit_code_text(const platform::ExitStatus& status) {
  if (!status.exited) return std::to_string(128 + status.signal);
  auto code = static_cast<std::uint32_t>(status.code);
  if (code < 0x80000000u) return std::to_string(code);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (; code; code >>= 4) hex.insert(hex.begin(), digits[code & 0xf]);
  return "0x" + hex;
}

std::string drain_pipe_to_end(std::optional<platform::Pipe> pipe) {
  if (!pipe || !pipe->valid()) return {};
  std::string bytes = pipe->read_to_end();
  pipe.reset();
  // Unlike captured probe output this is never decoded lossily: not UTF-8 means no text.
  return utf8::is_valid(bytes) ? bytes : std::string();
}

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

namespace {

// A clip or music path from a project file may name a FIFO or a device, which ffmpeg would wait
// on (or read without end) instead of rendering: refused before it starts. A missing file is
// left for ffmpeg to report.
Status inputs_are_files(const std::vector<ConcatSegment>& segments,
                        const std::optional<AudioSettings>& audio) {
  std::vector<std::string> paths;
  for (const auto& segment : segments) paths.push_back(segment.path);
  if (has_music(audio)) paths.push_back(*audio->music_path);
  for (const auto& path : paths) {
    if (auto regular = platform::require_regular_file(path); !regular)
      return fail("Failed to spawn ffmpeg: " + regular.error());
  }
  return success();
}

}  // namespace

namespace {

// The inputs made absolute and checked, or the failure that ends the render before ffmpeg.
Result<std::pair<std::vector<ConcatSegment>, std::optional<AudioSettings>>> checked_inputs(
    const std::vector<ConcatSegment>& segments,
    const std::optional<AudioSettings>& audio_settings) {
  if (segments.empty()) return fail("No clips to concatenate");
  std::vector<ConcatSegment> inputs = with_absolute_paths(segments);
  std::optional<AudioSettings> audio = with_absolute_music(audio_settings);
  if (auto files = inputs_are_files(inputs, audio); !files) return std::move(files).take_error();
  return std::pair{std::move(inputs), std::move(audio)};
}

Status run_render(const fs::path& ffmpeg_path, std::vector<ConcatSegment> inputs,
                  const RenderTarget& target, std::uint32_t width, std::uint32_t height,
                  ScaleMode scale_mode, const std::optional<AudioSettings>& audio,
                  const std::atomic<bool>* cancel_flag,
                  const std::optional<fs::path>& current_dir) {
  platform::SpawnOptions options;
  options.argv = build_concat_args(inputs, target.argument, width, height, scale_mode, audio);
  if (target.muxer) options.argv.insert(options.argv.end() - 1, {"-f", *target.muxer});
  options.argv.insert(options.argv.begin(), ffmpeg_path.string());
  options.cwd = current_dir;
  options.err = platform::Stdio::pipe;
  options.inherit = target.fds;
  options.lower_priority = true;
  auto spawned = platform::Process::spawn(options);
  if (!spawned) return fail("Failed to spawn ffmpeg: " + spawned.error());
  platform::Process ffmpeg = std::move(spawned).value();

  auto drain = start_drain(ffmpeg);
  if (!drain) {
    ffmpeg.terminate();
    (void)ffmpeg.wait();
    target.remove();
    return std::move(drain).take_error();
  }
  auto status = watch_render(ffmpeg, target, cancel_flag);
  if (!status) {
    // After a cancel the pipe closes with ffmpeg's end; the reader finishes by itself.
    drain->thread.detach();
    return std::move(status).take_error();
  }
  std::string text = drain->finish();
  // ffmpeg may end with 0 after failing to write its last bytes to a full disk.
  if (status->success() && !reports_full_disk(text)) return success();
  target.remove();
  return fail(failure_text(*status, text));
}

}  // namespace

Status concat_clips(const fs::path& ffmpeg_path, const std::vector<ConcatSegment>& segments,
                    const fs::path& output_path, std::uint32_t width, std::uint32_t height,
                    ScaleMode scale_mode, const std::optional<AudioSettings>& audio_settings,
                    const std::atomic<bool>* cancel_flag,
                    const std::optional<fs::path>& current_dir) {
  auto inputs = checked_inputs(segments, audio_settings);
  if (!inputs) return std::move(inputs).take_error();
  if (auto made = create_output_folder(output_path); !made) return made;
  RenderTarget target{absolute_text(output_path.string()), std::nullopt, {}, [&output_path] {
                        remove_quietly(output_path);
                      }};
  return run_render(ffmpeg_path, std::move(inputs->first), target, width, height, scale_mode,
                    inputs->second, cancel_flag, current_dir);
}

namespace {

// ".part" and the target's container extension in lower case, or ".part.mp4".
std::string scratch_ending_for(const fs::path& target) {
  std::string extension = target.extension().string();
  if (!is_render_container(extension)) extension = ".mp4";
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ".part" + extension;
}

// The muxer ffmpeg picks for a scratch name's ending: it writes through /dev/fd/3 and never
// sees the name.
std::string muxer_for(const std::string& ending) {
  static const std::pair<const char*, const char*> muxers[] = {
      {".part.m4v", "ipod"}, {".part.mov", "mov"}, {".part.mkv", "matroska"}, {".part.avi", "avi"}};
  for (const auto& [known, muxer] : muxers)
    if (ending == known) return muxer;
  return "mp4";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The tools' messages name the files they wrote, which are scratch files the user never sees
// (by name, or as the descriptors they were handed): a failure text names the output file in
// their place.
std::string naming_the_output(std::string text, const std::vector<std::string>& names,
                              const fs::path& output) {
  const std::string shown = absolute_text(output.string());
  std::vector<std::string> all = {platform::inherited_fd_path(1), platform::inherited_fd_path(0)};
  for (const std::string& name : names) all.insert(all.end(), {absolute_text(name), name});
  for (const std::string& name : all) replace_all(text, name, shown);
  return text;
}

// The move into place would refuse a name longer than a folder holds, but only after the
// whole render: say so before it starts.
Status fits_a_folder(const fs::path& output_path) {
  std::size_t bytes = output_path.filename().native().size();
  if (bytes <= NAME_MAX) return success();
  return fail("The output file name is " + std::to_string(bytes) +
              " bytes long; a file name holds at most " + std::to_string(NAME_MAX));
}

SoundDelayProbe measured_each_time(const CombinationJobInputs& job) {
  return [&job](const ConcatSegment& segment) {
    return measure_sound_delay(job.ffmpeg_path, segment, job.cancel_flag.get(),
                               job.probe_time_limit);
  };
}

// The output's folder, created when missing and opened, and a scratch file made in it: every
// later step writes, renames and removes through that open folder.
Result<platform::ScratchFile> create_render_scratch(const fs::path& output_path) {
  if (auto made = create_output_folder(output_path); !made) return std::move(made).take_error();
  auto folder = platform::open_folder(output_path.parent_path());
  if (!folder) return fail("Failed to create the output file: " + folder.error());
  auto scratch = platform::ScratchFile::create(
      std::make_shared<const platform::OpenFolder>(std::move(folder).value()),
      scratch_ending_for(output_path));
  if (!scratch) return fail("Failed to create the output file: " + scratch.error());
  return scratch;
}

Status render_into(const CombinationJobInputs& job, const std::vector<ConcatSegment>& segments,
                   const platform::ScratchFile& scratch) {
  auto inputs = checked_inputs(segments, job.audio_settings);
  if (!inputs) return std::move(inputs).take_error();
  // The scratch file is removed by its owner after a failure.
  RenderTarget target{platform::inherited_fd_path(0),
                      muxer_for(scratch_ending_for(job.output_path)),
                      {scratch.fd()},
                      [] {}};
  return run_render(job.ffmpeg_path, std::move(inputs->first), target, job.target_width,
                    job.target_height, job.scale_mode, inputs->second, job.cancel_flag.get(),
                    job.overlay_dir);
}

// The poster step into a second scratch file, which then takes the render's name (and stands
// for it). Answers the poster step's failure text, naming the output.
Status embed_poster(const CombinationJobInputs& job, platform::ScratchFile& render) {
  auto poster = platform::ScratchFile::create(render.folder(),
                                              scratch_ending_for(job.output_path) + ".tmp.mp4");
  if (!poster) return fail("Failed to spawn ffmpeg for thumbnail: " + poster.error());
  Status embedded = embed_thumbnail_through(job.ffmpeg_path, render.fd(), *job.thumbnail_path,
                                            poster->fd(), job.cancel_flag.get());
  if (embedded) {
    if (auto moved = poster->replace(render); !moved)
      embedded = fail("Failed to replace video with thumbnailed version: " + moved.error());
  }
  if (embedded) return embedded;
  return fail(naming_the_output(embedded.error(), {poster->path().string(), render.path().string()},
                                job.output_path));
}

}  // namespace

Result<ScratchRender> render_to_scratch(const CombinationJobInputs& job) {
  if (auto fits = fits_a_folder(job.output_path); !fits) return fail(fits.error());
  std::vector<ConcatSegment> segments = job.probe_clip
                                            ? probe_segments(job.probe_clip, job.picks)
                                            : probe_segments(job.ffprobe_path, job.picks);
  auto lined_up = with_sound_delays(job.sound_delay ? job.sound_delay : measured_each_time(job),
                                    std::move(segments));
  if (!lined_up) return std::move(lined_up).take_error();
  auto created = create_render_scratch(job.output_path);
  if (!created) return std::move(created).take_error();
  auto file = std::make_shared<platform::ScratchFile>(std::move(created).value());
  ScratchRender rendered{file->path(), std::nullopt, file};
  // Dropped on every failure below, the scratch file is removed with it.
  if (Status done = render_into(job, *lined_up, *file); !done)
    return fail(naming_the_output(done.error(), {rendered.scratch.string()}, job.output_path));
  if (job.thumbnail_path) {
    Status poster = embed_poster(job, *file);
    if (!poster && job.cancel_flag && job.cancel_flag->load()) return fail("Generation cancelled");
    // The render stands without its poster; only the cancel above throws it away.
    if (!poster) rendered.poster_failure = poster.error();
  }
  return rendered;
}

Result<RenderedFile> put_in_place(const CombinationJobInputs& job, const ScratchRender& rendered) {
  platform::ScratchFile& file = *rendered.file;
  // A clip that is only sound (an mp3 with cover art, say) gives a file without any picture,
  // which ffmpeg writes without complaint.
  RenderedFile file_facts;
  // A render as ffmpeg writes it tells both facts in its own index, at no ffprobe run; only a
  // file laid out otherwise, or without a picture, is probed. The index is read through the open
  // file, whatever its name has come to stand for.
  file_facts.duration_secs = mp4_length_with_picture("/dev/fd/" + std::to_string(file.fd()));
  if (!file_facts.duration_secs) {
    auto probed = probe_clip_info(job.ffprobe_path, rendered.scratch.string());
    if (probed) {
      file_facts.duration_secs = probed->duration_secs;
    } else if (probed.error() == "No video stream found") {
      file.discard();
      return fail(
          "The rendered file has no video stream: none of the combination's clips holds "
          "a picture");
    }
  }
  if (auto moved = file.move_to(job.output_path.filename().string()); !moved) {
    file.discard();
    return fail("Failed to move the rendered file into place: " + moved.error());
  }
  (void)file.close();
  if (rendered.poster_failure) return fail(*rendered.poster_failure);
  return file_facts;
}

Result<RenderedFile> run_combination_job(const CombinationJobInputs& job) {
  auto rendered = render_to_scratch(job);
  if (!rendered) return std::move(rendered).take_error();
  return put_in_place(job, *rendered);
}

}  // namespace morvale
