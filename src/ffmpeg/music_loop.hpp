#pragma once
// Music that a render loops under its clips. ffmpeg's own looping of an input (-stream_loop)
// restarts the file's decoder at each pass: an AAC file then plays its encoder's padding (and,
// read raw, its priming) again at every seam, an Opus file its pre-skip, so each loop begins
// late after a short silence. The music is decoded once instead, cut where its container says
// its sound ends (raw AAC or MP3 that says nothing, without its encoder's silent start and end),
// into a PCM file at the render's rate and layout, which ffmpeg loops sample-exactly. Every
// function blocks its calling thread (a worker, never the GTK thread).

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ffmpeg/render_run.hpp"
#include "model/result.hpp"
#include "platform/scratch.hpp"

namespace morvale {

struct MusicLoopRequest {
  std::filesystem::path ffmpeg_path;
  std::filesystem::path ffprobe_path;
  std::string music_path;  // absolute, a regular file
  double render_secs = 0;  // the render's planned length
  const std::atomic<bool>* cancel_flag = nullptr;
};

// Where an MP4-family file (.m4a, .mp4, .mov) says its first sound stream ends, in seconds on
// the stream's own clock (start time plus duration), from ffprobe's report; its decoder gives
// back the encoder's padding past that point. Absent for every other container, which either
// ends its sound exactly where the decoder does (WAV, FLAC, MP3 with its gapless header, Ogg)
// or only guesses its length (raw AAC, whose length ffmpeg estimates from the bit rate).
std::optional<double> stated_sound_end(std::string_view ffprobe_json);

// The music decoded into a scratch WAV file (32-bit float, 44100 Hz, stereo) in folder, for the
// render to loop in place of the music file: at most render_secs + 1 s of it, so memory and disk
// stay bounded by the render's length whatever the track's. None when the probe says the track
// outlasts the render by a second (it never loops) or cannot read the file (ffmpeg's render
// then reports why). Failures: "Generation cancelled", or "Failed to decode the music
// {path} for looping: " and the cause (ffmpeg's last lines after its exit code, or the disk
// being full).
Result<std::optional<platform::ScratchFile>> decode_music_loop(
    const MusicLoopRequest& request, std::shared_ptr<const platform::OpenFolder> folder);

// inputs.looped_music from decode_music_loop when the render loops its music (the request's
// music path and length are the inputs' own); left empty otherwise. Fails as decode_music_loop.
Status prepare_music_loop(RenderInputs& inputs, const MusicLoopRequest& request,
                          std::shared_ptr<const platform::OpenFolder> folder);

}  // namespace morvale
