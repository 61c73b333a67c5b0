// Looped music measured from what the generation run writes:
//
//   bench_music_loop [seam]   a 2.5 s sweep as .m4a, .aac (raw ADTS), .mp3 (with and without
//                             its encoder's header), .opus and .flac, looped with its fade under
//                             three 4.5 s clips: per format the length of a plain decode of the
//                             file, the period of the passes in the output and the farthest
//                             pass from k times the sweep's length, the longest quiet stretch
//                             before the fade, the largest step in level across a seam, the
//                             fade's levels and the sound's length against the picture's
//   bench_music_loop memory   a 10-minute AAC track (.m4a and raw .aac) under 13.5 s of clips
//                             and under 10.5 min of clips (decoded whole and looped once): the
//                             peak memory of the run's largest child and of the run itself, and
//                             the wall time
//
// Every figure is printed with the machine's load, as the machine may be shared.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/generate/generate.hpp"
#include "load_average.hpp"
#include "platform/process.hpp"
#include "support/media_checks.hpp"
#include "support/sweep.hpp"

namespace {
namespace fs = std::filesystem;
using namespace morvale;

constexpr int kRate = 44100;
constexpr std::size_t kSweep = kRate * 5 / 2;  // the music's length as made, in samples

class BenchApp : public AppHandle {
 public:
  std::optional<fs::path> app_data_dir() const override { return std::nullopt; }
  std::optional<fs::path> resource_dir() const override { return std::nullopt; }
  void emit(std::string_view, std::string) override {}
};

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "bench_music_loop: %s\n", text.c_str());
  std::exit(1);
}

std::string run_or_die(const std::vector<std::string>& argv) {
  auto out = platform::run_to_completion(argv);
  if (!out) die("cannot start " + argv[0] + ": " + out.error());
  if (!out->status.success()) die(argv[0] + " failed: " + out->err);
  return out->out;
}

void make_clip(const fs::path& path, double secs) {
  const std::string d = std::to_string(secs);
  run_or_die({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
              "testsrc2=size=64x64:rate=30:duration=" + d, "-c:v", "libx264", "-preset", "veryfast",
              "-pix_fmt", "yuv420p", "-y", path.string()});
}

// A sweep repeated every 2.5 s from 200 Hz up, at half scale: each stretch of a pass is unlike
// the others, so where a pass begins shows to the sample.
void make_music(const fs::path& path, double secs, const std::vector<std::string>& codec) {
  std::vector<std::string> argv{
      "ffmpeg",
      "-v",
      "error",
      "-nostdin",
      "-f",
      "lavfi",
      "-i",
      "aevalsrc=0.5*sin(2*PI*(200*mod(t\\,2.5)+300*mod(t\\,2.5)^2)):s=44100:d=" +
          std::to_string(secs)};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.insert(argv.end(), {"-y", path.string()});
  run_or_die(argv);
}

double stream_secs(const fs::path& file, const char* stream) {
  std::string out =
      run_or_die({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                  "stream=duration", "-of", "default=nw=1:nk=1", file.string()});
  return std::stod(out);
}

GenerateConfig project(const fs::path& root, const std::vector<fs::path>& clips,
                       const fs::path& music) {
  GenerateConfig config;
  for (std::size_t s = 0; s < clips.size(); ++s) {
    Section section{"s" + std::to_string(s), "S" + std::to_string(s), {}, {}};
    section.clips.push_back(
        Clip{clips[s].string(), clips[s].filename().string(), std::nullopt, std::nullopt, {}});
    config.sections.push_back(std::move(section));
  }
  config.output_dir = (root / ("out-" + music.filename().string())).string();
  config.naming_pattern = "{index}";
  config.target_width = 64;
  config.target_height = 64;
  config.audio_settings = AudioSettings{music.string(), 100, 100, true, MusicBehavior::loop};
  return config;
}

struct RunFigures {
  fs::path output;
  double wall_secs = 0;
  long child_peak_kib = 0, self_peak_kib = 0;
};

// bench_music_loop run <root> <music> <clip>...: the run itself, in a process of its own so that
// the peak memory of its children is theirs alone; prints its figures.
int run_here(const fs::path& root, const fs::path& music, const std::vector<fs::path>& clips) {
  BenchApp app;
  AppState state{"ffmpeg", "ffprobe"};
  auto result = generate_combinations(app, state, project(root, clips, music));
  if (!result || result->total_generated != 1) {
    std::fprintf(stderr, "%s\n", result ? result->errors.at(0).c_str() : result.error().c_str());
    return 1;
  }
  rusage children{}, self{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("%ld %ld %s\n", children.ru_maxrss, self.ru_maxrss,
              result->records.at(0).filepath.c_str());
  return 0;
}

RunFigures render(const fs::path& root, const std::vector<fs::path>& clips, const fs::path& music) {
  std::vector<std::string> argv{fs::read_symlink("/proc/self/exe").string(), "run", root.string(),
                                music.string()};
  for (const auto& clip : clips) argv.push_back(clip.string());
  const auto start = std::chrono::steady_clock::now();
  const std::string figures = run_or_die(argv);
  RunFigures out;
  out.wall_secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::istringstream in(figures);
  std::string output;
  in >> out.child_peak_kib >> out.self_peak_kib >> std::ws;
  std::getline(in, output);
  out.output = output;
  return out;
}

void seam(const fs::path& root) {
  struct Format {
    const char* file;
    std::vector<std::string> codec;
  };
  const Format formats[] = {
      {"sweep.m4a", {"-c:a", "aac", "-b:a", "192k"}},
      {"sweep.aac", {"-c:a", "aac", "-b:a", "192k"}},
      {"sweep.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
      {"bare.mp3", {"-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0"}},
      {"sweep.opus", {"-ar", "48000", "-c:a", "libopus", "-b:a", "160k"}},
      {"sweep.flac", {"-c:a", "flac"}},
  };
  std::vector<fs::path> clips;
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
    clips.push_back(root / name);
    make_clip(clips.back(), 4.5);
  }
  for (const auto& f : formats) {
    const fs::path music = root / f.file;
    make_music(music, 2.5, f.codec);
    const std::size_t decoded = testing::mono_samples(music).size();
    RunFigures run = render(root, clips, music);
    const std::vector<float> out = testing::mono_samples(run.output);
    const std::size_t fade_from = static_cast<std::size_t>((13.5 - 2) * kRate);
    const std::vector<float> marker = testing::sweep_start(kRate, kRate / 10);
    // Each pass is looked for near where the last one began and the sweep's length on.
    std::vector<std::size_t> starts{testing::best_match(out, marker, 0, kRate * 7 / 100)};
    while (starts.back() + kSweep + marker.size() <= fade_from)
      starts.push_back(testing::best_match(out, marker, starts.back() + kSweep, kRate * 7 / 100));
    double worst_start = 0, worst_step = 0;
    for (std::size_t k = 1; k < starts.size(); ++k) {
      const double expected = double(starts[0]) + double(k) * kSweep;
      worst_start = std::max(worst_start, std::fabs(double(starts[k]) - expected));
      const std::size_t at = starts[k];
      worst_step =
          std::max(worst_step, std::fabs(testing::rms_db(out, at - kRate / 50, kRate / 100) -
                                         testing::rms_db(out, at + kRate / 100, kRate / 100)));
    }
    const double period = double(starts.back() - starts.front()) /
                          double(std::max<std::size_t>(1, starts.size() - 1));
    std::printf(
        "%-11s plain decode %zu samples; %zu passes, first at %zu, period %.2f samples (made: "
        "%zu), farthest pass %.0f samples from k x %zu; longest quiet %.2f ms; seam step %.2f dB; "
        "fade %.1f / %.1f / %.1f dB at L-2.5/L-1/L-0.1 s; sound %.3f s, picture %.3f s; load %s\n",
        f.file, decoded, starts.size(), starts[0], period, kSweep, worst_start, kSweep,
        1000.0 * double(testing::longest_quiet(out, fade_from)) / kRate, worst_step,
        testing::rms_db(out, fade_from - kRate / 2, kRate / 10),
        testing::rms_db(out, fade_from + kRate, kRate / 10),
        testing::rms_db(out, fade_from + 2 * kRate - kRate / 10, kRate / 20),
        stream_secs(run.output, "a:0"), stream_secs(run.output, "v:0"), load_average().c_str());
  }
}

void memory(const fs::path& root) {
  std::vector<fs::path> short_clips, long_clips;
  for (int k = 0; k < 3; ++k) {
    short_clips.push_back(root / ("short" + std::to_string(k) + ".mp4"));
    make_clip(short_clips.back(), 4.5);
    long_clips.push_back(root / ("long" + std::to_string(k) + ".mp4"));
    make_clip(long_clips.back(), 210);
  }
  for (const char* name : {"ten-minutes.m4a", "ten-minutes.aac"}) {
    const fs::path music = root / name;
    make_music(music, 600, {"-c:a", "aac", "-b:a", "192k"});
    for (const auto& [under, clips] :
         {std::pair{"13.5 s of clips", short_clips}, std::pair{"10.5 min of clips", long_clips}}) {
      RunFigures run = render(root, clips, music);
      std::printf(
          "%s under %s: largest child's peak %.1f MiB, the run's own %.1f MiB, %.1f s; load %s\n",
          name, under, run.child_peak_kib / 1024.0, run.self_peak_kib / 1024.0, run.wall_secs,
          load_average().c_str());
      fs::remove_all(run.output.parent_path());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "seam";
  if (mode == "run" && argc >= 5)
    return run_here(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
  if (mode != "seam" && mode != "memory") die("usage: bench_music_loop [seam|memory]");
  const fs::path root =
      fs::temp_directory_path() / ("bench_music_loop_" + std::to_string(::getpid()));
  fs::create_directories(root);
  if (mode == "seam") seam(root);
  if (mode == "memory") memory(root);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
