/*
 * Implements the shared test fixtures: temporary folders and working-folder switches, media files
 * that ffmpeg builds from lavfi sources, small file helpers, and a /proc scan for this process's
 * children. run_ffmpeg adds quiet, non-interactive options in front and -y plus the target at the
 * end, so each maker supplies only its inputs and codec options. child_pids and is_child both rely
 * on parent_of, which tolerates processes that vanish mid-read.
 */
#include "support/fixtures.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/process.hpp"

namespace morvale::testing {
namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so templ
  // holds the created path afterwards.
  std::string templ = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
  path_ = templ;
}

TempDir::TempDir(TempDir&& o) noexcept : path_(std::move(o.path_)) {
  // Clearing the source's path makes its destructor skip removal, so each folder is removed only
  // once.
  o.path_.clear();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only folders behind on purpose; open them up so removal works.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Adding owner rwx to each directory lets its contents be listed and unlinked. Errors go into
    // ec and are never thrown from the destructor.
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

InFolder::InFolder(const fs::path& folder) : previous_(fs::current_path()) {
  fs::current_path(folder);
}

InFolder::~InFolder() {
  fs::current_path(previous_);
}

namespace {

void run_ffmpeg(std::vector<std::string> args, const fs::path& target) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"});
  args.push_back("-y");
  args.push_back(target.string());
  auto out = platform::run_to_completion(args);
  if (!out) throw std::runtime_error("cannot start ffmpeg: " + out.error());
  if (!out->status.success())
    throw std::runtime_error("ffmpeg failed for " + target.string() + ": " + out->err);
}

std::string number(double d) {
  std::ostringstream s;
  // Default stream formatting gives six significant digits without trailing zeros: 1.0 becomes "1"
  // and 0.05 stays "0.05".
  s << d;
  return s.str();
}

}  // namespace

// The sine source peaks at 1/8 (-18.06 dBFS), and the upmix to two channels lowers it by 3 dB.
double tone_gain_db(const ClipSpec& spec) {
  // For example, tone_peak_db -18 in stereo gives -18 + 18.0618 + 3.0103 = 3.0721 dB of gain on
  // the sine source.
  return spec.tone_peak_db + 18.0618 + (spec.channels == 2 ? 3.0103 : 0.0);
}

fs::path make_clip(const fs::path& path, const ClipSpec& spec) {
  if (!spec.video && !spec.audio)
    throw std::invalid_argument("make_clip: a clip needs video or sound");
  std::string dur = number(spec.duration_secs);
  std::vector<std::string> args;
  if (spec.video) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i",
                 "testsrc=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                     ":rate=" + spec.fps + ":duration=" + dur});
  }
  if (spec.audio) {
    args.insert(args.end(), {"-f", "lavfi", "-i",
                             "sine=frequency=" + std::to_string(spec.tone_hz) + ":sample_rate=" +
                                 std::to_string(spec.sample_rate) + ":duration=" + dur +
                                 ",volume=" + number(tone_gain_db(spec)) + "dB"});
  }
  // Only sound-only clips get cover art. The sine is then input 0 and the picture input 1, both
  // are mapped, and one MJPEG frame is marked as the attached picture.
  if (spec.cover && !spec.video) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=1:duration=1", "-map", "0", "-map",
                 "1", "-frames:v", "1", "-c:v", "mjpeg", "-disposition:v:0", "attached_pic"});
  }
  if (spec.video)
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  if (spec.audio) {
    args.insert(args.end(), {"-ac", std::to_string(spec.channels)});
    // WAV and MP3 keep ffmpeg's default encoder for their container, and every other extension
    // gets AAC.
    if (path.extension() != ".wav" && path.extension() != ".mp3")
      args.insert(args.end(), {"-c:a", "aac"});
  }

  run_ffmpeg(args, path);
  return path;
}

fs::path make_counting_clip(const fs::path& path, const CountingClipSpec& spec) {
  // A negative sound_late_secs delays the picture instead: with -0.2, the picture starts at 0.2
  // and the sound at 0.
  const double picture_from = std::max(0.0, -spec.sound_late_secs);
  const double sound_from = std::max(0.0, spec.sound_late_secs);
  const double picture_end = spec.picture_secs.value_or(spec.duration_secs);
  const double fps = std::stod(spec.fps);
  // The mark is counted in frames on the picture input's own timeline: mark_secs 0.5 with
  // picture_from 0.2 at 30 fps gives lround(9) = frame 9.
  const auto mark_frame = static_cast<int>(std::lround((spec.mark_secs - picture_from) * fps));
  // The beep time is likewise measured from the sound input's own start, since -itsoffset then
  // shifts each input onto the file's clock.
  const std::string beep = number(spec.mark_secs - sound_from);
  // In the top 32 rows, bar floor(X/8) is white when that bit of frame number N is set, and the
  // bottom half is white only on mark_frame. The sound is silent except for a 1000 Hz sine lasting
  // 50 ms from the beep time.
  run_ffmpeg(
      {"-itsoffset", number(picture_from), "-f", "lavfi", "-i",
       "color=c=black:s=64x64:r=" + spec.fps + ":d=" + number(picture_end - picture_from) +
           ",format=gray,geq=lum='if(lt(Y,32),255*mod(floor(N/pow(2,floor(X/8))),2),255*eq(N," +
           std::to_string(mark_frame) + "))',format=yuv420p",
       "-itsoffset", number(sound_from), "-f", "lavfi", "-i",
       "aevalsrc='if(between(t," + beep + "," + beep + "+0.05),0.5*sin(2*PI*1000*(t-" + beep +
           ")),0)':s=44100:d=" + number(spec.duration_secs - sound_from),
       // Frames keep their times: a late first frame is not filled in from zero.
       "-fps_mode", "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
       "-c:a", "aac"},
      path);
  return path;
}

fs::path make_image(const fs::path& path, int width, int height) {
  run_ffmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height),
       "-frames:v", "1"},
      path);
  return path;
}

fs::path write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

fs::path write_script(const fs::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body));
  // The owner gets rwx and the group r-x while others get nothing, which is enough for this
  // process to execute the script.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  return path;
}

std::string ffprobe_report(const fs::path& path) {
  auto out = platform::run_to_completion({"ffprobe", "-v", "error", "-print_format", "json",
                                          "-show_format", "-show_streams", path.string()});
  if (!out) throw std::runtime_error("cannot start ffprobe: " + out.error());
  if (!out->status.success())
    throw std::runtime_error("ffprobe failed for " + path.string() + ": " + out->err);
  return out->out;
}

namespace {

// The parent pid from /proc/{pid}/stat: the field after the closing parenthesis of the name.
int parent_of(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string stat;
  try {
    stat.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return -1;  // the process ended while its entry was read ("No such process")
  }
  // The name field may itself contain ')' or spaces, so the last ')' marks where the fixed fields
  // begin: first the state, then the ppid.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  // -1 never equals a real pid, so an entry that cannot be read or parsed counts as not a child.
  int ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

}  // namespace

std::vector<int> child_pids() {
  std::vector<int> pids;
  const int self = static_cast<int>(::getpid());
  std::error_code ec;
  fs::directory_iterator it("/proc", ec);
  // A process that ends while /proc is read makes a step fail ("No such process"): that step
  // is passed over rather than thrown, as the process it named is gone anyway.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Only numeric entries in /proc are processes. Entries such as self or meminfo are skipped.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (parent_of(name) == self) pids.push_back(std::stoi(name));
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

bool is_child(int pid) {
  return parent_of(std::to_string(pid)) == static_cast<int>(::getpid());
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvale::testing
