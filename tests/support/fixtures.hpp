#pragma once
// Shared test fixtures: temp folders, small media files made with the real ffmpeg (lavfi
// sources), stand-in tool scripts and a look at this process's children.
//
// The makers throw std::runtime_error (with ffmpeg's error output) when a fixture cannot be
// made; GoogleTest reports that as a failure of the test that asked for it.
//
//   morvale::testing::TempDir dir;                          // removed with everything inside
//   auto clip = make_clip(dir / "a.mp4", {.width = 320, .height = 240, .fps = "30000/1001"});
//   auto song = make_clip(dir / "m.m4a", {.video = false, .duration_secs = 2});
//   auto tool = write_script(dir / "ffprobe", "echo not json\nexit 0\n");
//   EXPECT_EQ(child_pids(), std::vector<int>{});            // nothing left running or unreaped

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvale::testing {

// A fresh folder under the system temporary folder (mode 0700); removed recursively with all
// its content when the object goes away. Move-only.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "morvale-test");
  TempDir(TempDir&& o) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Makes folder the working folder for the life of the object and goes back after, so a test sees
// what relative paths reach and what lands under the working folder.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder);
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder();

 private:
  std::filesystem::path previous_;
};

// What make_clip produces. Video is testsrc in H.264 (yuv420p), sound is a 440 Hz sine in AAC;
// the container follows the extension of the path (.mp4, .mov, .mkv, .m4a, .wav, ...). For a
// sound-only .wav the codec becomes pcm_s16le on its own, for .mp3 MP3.
struct ClipSpec {
  bool video = true;
  bool audio = true;
  int width = 160;
  int height = 120;
  std::string fps = "25";  // any ffmpeg rate text, e.g. "30000/1001"
  double duration_secs = 1.0;
  int sample_rate = 44100;
  int channels = 2;
  int tone_hz = 440;
  double tone_peak_db = -18.0;  // the tone's peak against full scale
  bool cover = false;  // a sound-only file (.mp3, .m4a) with cover art: a one-frame MJPEG stream
                       // marked as attached picture
};

// Makes the clip at path (its folder must exist) and answers path.
std::filesystem::path make_clip(const std::filesystem::path& path, const ClipSpec& spec = {});

// A 64x64 clip whose every frame shows its own number (bit b of it as the b-th of eight bars
// across the top half, white when set; see media_checks' frame_marks), marked at mark_secs (a
// whole frame of the file) by a white bottom half and, from the same instant, a 50 ms beep of
// 1000 Hz at amplitude 0.5. The sound may begin after the picture (sound_late_secs > 0) or
// before it (< 0), and the picture may end before the sound (picture_secs); the marks stay
// together on the file's clock either way.
struct CountingClipSpec {
  std::string fps = "30";
  double duration_secs = 1.0;
  double mark_secs = 0.5;
  double sound_late_secs = 0;
  std::optional<double> picture_secs = std::nullopt;  // default: the whole duration
};
std::filesystem::path make_counting_clip(const std::filesystem::path& path,
                                         const CountingClipSpec& spec);

// A still picture (testsrc frame) of the given size; format from the extension (.jpg, .png).
std::filesystem::path make_image(const std::filesystem::path& path, int width = 64,
                                 int height = 64);

// The error text of a result, or "(succeeded)": a table row that ought to fail then reads
// plainly when it does not.
template <class R>
std::string error_of(const R& result) {
  return result.ok() ? std::string("(succeeded)") : result.error();
}

// Writes bytes to path (creating or replacing the file) and answers path.
std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// The names of the entries directly in dir, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// An executable /bin/sh script: "#!/bin/sh\n" followed by body. Use it as a stand-in for
// ffmpeg or ffprobe to produce exit codes and outputs the real tools will not.
std::filesystem::path write_script(const std::filesystem::path& path, std::string_view body);

// The real ffprobe's JSON report (-show_format -show_streams) of a file; throws when it fails.
std::string ffprobe_report(const std::filesystem::path& path);

// Process ids of this process's children, running or zombie, from /proc (sorted).
std::vector<int> child_pids();
// True while pid names a process (running or zombie) whose parent is this process.
bool is_child(int pid);

}  // namespace morvale::testing
