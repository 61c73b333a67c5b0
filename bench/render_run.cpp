// The generation run against a plain parallel baseline: a project of 3 sections x 3 clips
// (1080x1920 clips with sound, one text variant per section: 27 combinations) rendered by
// generate_combinations, then the very same ffmpeg command lines run by `xargs -P4`.
//
//   bench_render [clip seconds, default 5]
//
// Each side is timed twice, in the order run, xargs, xargs, run, and the means are compared.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "commands/generate/combinations.hpp"
#include "commands/generate/generate.hpp"
#include "commands/generate/naming.hpp"
#include "ffmpeg/concat.hpp"
#include "ffmpeg/overlay.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;
using namespace morvale;

namespace {

class BenchApp : public AppHandle {
 public:
  explicit BenchApp(fs::path resources) : resources_(std::move(resources)) {}
  std::optional<fs::path> app_data_dir() const override { return std::nullopt; }
  std::optional<fs::path> resource_dir() const override { return resources_; }
  void emit(std::string_view, std::string) override {}

 private:
  fs::path resources_;
};

[[noreturn]] void die(const std::string& text) {
  std::cerr << "bench_render: " << text << "\n";
  std::exit(1);
}

void run_or_die(const std::vector<std::string>& argv) {
  auto out = platform::run_to_completion(argv);
  if (!out) die("cannot start " + argv[0] + ": " + out.error());
  if (!out->status.success()) die(argv[0] + " failed: " + out->err);
}

void make_clip(const fs::path& path, double secs, int tone) {
  std::string d = std::to_string(secs);
  run_or_die(
      {"ffmpeg",   "-v",
       "error",    "-nostdin",
       "-f",       "lavfi",
       "-i",       "testsrc2=size=1080x1920:rate=30:duration=" + d,
       "-f",       "lavfi",
       "-i",       "sine=frequency=" + std::to_string(tone) + ":sample_rate=44100:duration=" + d,
       "-c:v",     "libx264",
       "-preset",  "veryfast",
       "-pix_fmt", "yuv420p",
       "-c:a",     "aac",
       "-ac",      "2",
       "-y",       path.string()});
}

// The program's folder when the build shipped the overlay fonts there, else a folder with one
// system font: a run with text needs at least one.
fs::path prepare_resources(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_empty(fs::path(MORVALE_OUTPUT_DIR) / "fonts", ec) && !ec) return MORVALE_OUTPUT_DIR;
  fs::path fonts = root / "resources" / "fonts";
  fs::create_directories(fonts);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf");
  return root / "resources";
}

GenerateConfig project(const fs::path& root, double secs) {
  GenerateConfig config;
  const char* names[] = {"Hook", "Body", "CTA"};
  int tone = 300;
  for (int s = 0; s < 3; ++s) {
    Section section{"s" + std::to_string(s), names[s], {}, {}};
    for (int c = 0; c < 3; ++c) {
      fs::path clip = root / "clips" / (std::string(names[s]) + std::to_string(c) + ".mp4");
      make_clip(clip, secs, tone += 40);
      section.clips.push_back(
          Clip{clip.string(), clip.filename().string(), std::nullopt, std::nullopt, {}});
    }
    TextLayer layer;
    layer.id = "l";
    layer.text = std::string(names[s]) + " text";
    layer.size = 72;
    layer.x = 50;
    layer.y = 20;
    layer.color = "#ffffff";
    layer.box = true;
    section.text_variants.push_back(TextVariant{"v", "Main", {layer}});
    config.sections.push_back(section);
  }
  config.output_dir = (root / "out-run").string();
  config.naming_pattern = "{index}_{sections}";
  config.target_width = 1080;
  config.target_height = 1920;
  return config;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One shell script per combination holding the same command line the run starts.
std::vector<fs::path> baseline_jobs(const GenerateConfig& config, const fs::path& root,
                                    const fs::path& overlay_dir) {
  std::vector<std::vector<SectionChoice>> lists;
  OverlayMap overlays;
  for (std::size_t s = 0; s < config.sections.size(); ++s) {
    lists.push_back(
        section_choices(config.sections[s], build_section_variant_choices(config.sections[s])));
    for (const auto& choice : lists.back()) {
      std::string stem = "s" + std::to_string(s) + "_c" + std::to_string(choice.clip) + "_vx_sv" +
                         std::to_string(*choice.section_variant);
      auto script =
          write_overlay_script(overlay_dir, stem, config.sections[s].text_variants[0].layers,
                               config.target_width, config.target_height);
      if (!script) die(script.error());
      overlays[{s, choice}] = *script;
    }
  }
  std::vector<fs::path> jobs;
  auto combinations = combine_sections(lists);
  fs::create_directories(root / "out-xargs");
  for (std::size_t i = 0; i < combinations.size(); ++i) {
    auto segments =
        probe_segments("ffprobe", build_pick_entries(config, overlays, combinations[i]));
    std::string out =
        (root / "out-xargs" / build_output_filename(config, combinations[i], i)).string();
    std::string line = "cd " + shell_quote(overlay_dir.string()) + " && exec ffmpeg";
    for (const auto& arg :
         build_concat_args(segments, out, config.target_width, config.target_height,
                           config.scale_mode, config.audio_settings)) {
      line += " " + shell_quote(arg);
    }
    jobs.push_back(root / "jobs" / ("job" + std::to_string(i) + ".sh"));
    fs::create_directories(jobs.back().parent_path());
    std::ofstream(jobs.back()) << line << " </dev/null >/dev/null 2>&1\n";
  }
  return jobs;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  double secs = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (!(secs > 0)) die("clip seconds must be a positive number");
  fs::path root =
      fs::temp_directory_path() / ("morvale-bench-render-" + std::to_string(::getpid()));
  fs::create_directories(root / "clips");
  std::cout << "making 9 clips of " << secs << " s at 1080x1920 ..." << std::endl;
  GenerateConfig config = project(root, secs);
  BenchApp app(prepare_resources(root));
  AppState state;
  state.ffmpeg_path = "ffmpeg";
  state.ffprobe_path = "ffprobe";

  auto overlay = prepare_overlay_dir(overlay_fonts_dir(app), {});
  if (!overlay) die(overlay.error());
  auto jobs = baseline_jobs(config, root, *overlay);
  std::string list;
  for (const auto& j : jobs) list += j.string() + "\n";
  std::ofstream(root / "jobs.txt") << list;

  auto time_run = [&] {
    auto start = std::chrono::steady_clock::now();
    auto result = generate_combinations(app, state, config);
    double secs = seconds_since(start);
    if (!result) die(result.error());
    if (result->failed_count) die("the run failed: " + result->errors.front());
    return secs;
  };
  auto time_xargs = [&] {
    auto start = std::chrono::steady_clock::now();
    run_or_die({"xargs", "-a", (root / "jobs.txt").string(), "-P4", "-n1", "sh"});
    return seconds_since(start);
  };
  // Run, baseline, baseline, run: a drift in the machine's load weighs on both sides alike.
  double run_secs = time_run();
  double xargs_secs = time_xargs();
  xargs_secs += time_xargs();
  run_secs += time_run();
  run_secs /= 2;
  xargs_secs /= 2;

  std::printf("combinations: %zu, each measured twice (run, xargs, xargs, run)\n", jobs.size());
  std::printf("generation run: %.2f s\n", run_secs);
  std::printf("xargs -P4 (same ffmpeg command lines): %.2f s\n", xargs_secs);
  std::printf("ratio run / xargs: %.3f (target <= 1.05)\n", run_secs / xargs_secs);
  std::error_code ec;
  fs::remove_all(*overlay, ec);
  fs::remove_all(root, ec);
  return 0;
}
