#include "ffmpeg/render_graph.hpp"

#include <algorithm>
#include <cmath>

#include "model/numbers.hpp"

namespace morvale {

namespace {

constexpr double kFrameRate = 30;
constexpr std::uint64_t kSamplesPerFrame = 44100 / 30;
// Far beyond any real video (about 9,500 years), and small enough to stay exact in a double.
constexpr double kMaxFrameIndex = 9e12;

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

}  // namespace

bool has_music(const std::optional<AudioSettings>& audio) {
  return audio && audio->music_path;
}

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

std::vector<std::string> build_render_args(const std::vector<ConcatSegment>& segments,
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

}  // namespace morvale
