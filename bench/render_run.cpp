// The generation run against a plain parallel baseline: a project of 3 sections of clips with
// sound and one text variant per section, rendered by generate_combinations, then the very same
// ffmpeg command lines run by `xargs -P4` (whose probes happen before its clock starts).
//
//   bench_render [long|short|both, default both] [passes, default 2]
//   bench_render first [passes, default 2]
//
//   long:  3 x 3 clips of 5 s at 1080x1920, 27 combinations
//   short: 3 x 6 clips of 0.5 s at 160x284, 216 combinations (start-up and probes dominate)
//   first: 12 sections of one 60 s 1920x1080 clip each (12 files), one combination: how long
//          after the run's start its render starts (the run is then cancelled)
//
// The xargs side starts each ffmpeg as the run starts its renders (a session of its own at
// niceness 10), so the ratio means the same on a busy machine.
// With 2 passes each side is timed twice, in the order run, xargs, xargs, run, and the means are
// compared. Every ffmpeg and ffprobe of both sides is started through a small bash wrapper that
// logs its start and end, so the bench also prints a timeline of each side's last pass: per job
// the ffmpeg start and exit, the duration probe and the progress report, the clip probes, and
// the time during which fewer than four renders ran.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/generate/combinations.hpp"
#include "commands/generate/generate.hpp"
#include "commands/generate/naming.hpp"
#include "ffmpeg/overlay.hpp"
#include "ffmpeg/render_graph.hpp"
#include "ffmpeg/render_job.hpp"
#include "load_average.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;
using namespace morvale;

namespace {

double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Records when each progress report arrives (wall clock, like the wrapper's log).
class BenchApp : public AppHandle {
 public:
  explicit BenchApp(fs::path resources) : resources_(std::move(resources)) {}
  std::optional<fs::path> app_data_dir() const override { return std::nullopt; }
  std::optional<fs::path> resource_dir() const override { return resources_; }
  void emit(std::string_view event, std::string payload) override {
    if (event != "generation-progress") return;
    std::lock_guard lock(mutex_);
    reports_.emplace_back(wall_now(), std::move(payload));
  }
  std::vector<std::pair<double, std::string>> take_reports() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
  }

 private:
  fs::path resources_;
  std::mutex mutex_;
  std::vector<std::pair<double, std::string>> reports_;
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

struct Case {
  std::string name;
  int clips_per_section;
  double secs;
  int width, height;
};

const Case kLong{"long", 3, 5.0, 1080, 1920};
const Case kShort{"short", 6, 0.5, 160, 284};

void make_clip(const fs::path& path, const Case& c, int tone) {
  std::string d = std::to_string(c.secs);
  std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  run_or_die(
      {"ffmpeg",   "-v",
       "error",    "-nostdin",
       "-f",       "lavfi",
       "-i",       "testsrc2=size=" + size + ":rate=30:duration=" + d,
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

GenerateConfig project(const fs::path& root, const Case& c) {
  GenerateConfig config;
  const char* names[] = {"Hook", "Body", "CTA"};
  int tone = 300;
  for (int s = 0; s < 3; ++s) {
    Section section{"s" + std::to_string(s), names[s], {}, {}};
    for (int k = 0; k < c.clips_per_section; ++k) {
      fs::path clip = root / "clips" / (std::string(names[s]) + std::to_string(k) + ".mp4");
      make_clip(clip, c, tone += 40);
      section.clips.push_back(
          Clip{clip.string(), clip.filename().string(), std::nullopt, std::nullopt, {}});
    }
    TextLayer layer;
    layer.id = "l";
    layer.text = std::string(names[s]) + " text";
    layer.size = c.height / 26;
    layer.x = 50;
    layer.y = 20;
    layer.color = "#ffffff";
    layer.box = true;
    section.text_variants.push_back(TextVariant{"v", "Main", {layer}});
    config.sections.push_back(section);
  }
  config.output_dir = (root / "out-run").string();
  config.naming_pattern = "{index}_{sections}";
  config.target_width = static_cast<std::uint32_t>(c.width);
  config.target_height = static_cast<std::uint32_t>(c.height);
  return config;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One shell script per combination holding the same command line the run starts.
std::vector<fs::path> baseline_jobs(const GenerateConfig& config, const fs::path& root,
                                    const fs::path& overlay_dir, const fs::path& ffmpeg) {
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
  fs::create_directories(root / "out-xargs");
  for (CombinationWalk walk(lists); !walk.done(); walk.next()) {
    auto segments =
        probe_segments(fs::path("ffprobe"), build_pick_entries(config, overlays, walk.current()));
    std::string out =
        (root / "out-xargs" / build_output_filename(config, walk.current(), walk.index())).string();
    // As the program starts each render: in a session (and so a scheduling group) of its own,
    // the group and the process at niceness 10, so both sides meet a busy machine alike.
    std::string line = "cd " + shell_quote(overlay_dir.string()) + " && exec setsid sh -c " +
                       shell_quote("echo 10 >/proc/self/autogroup; exec nice -n 10 \"$@\"") +
                       " sh " + shell_quote(ffmpeg.string());
    for (const auto& arg :
         build_render_args(segments, out, config.target_width, config.target_height,
                           config.scale_mode, config.audio_settings)) {
      line += " " + shell_quote(arg);
    }
    jobs.push_back(root / "jobs" / ("job" + std::to_string(walk.index()) + ".sh"));
    fs::create_directories(jobs.back().parent_path());
    std::ofstream(jobs.back()) << line << " </dev/null >/dev/null 2>&1\n";
  }
  return jobs;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A bash wrapper standing in for `tool`: starts the real one and appends
// "<tool> <start> <end> <last argument>" (wall-clock seconds) to the log. bash reads the clock
// itself, so the wrapper adds one bash start-up and no further child.
fs::path write_wrapper(const fs::path& dir, const std::string& tool, const fs::path& log) {
  fs::create_directories(dir);
  fs::path wrapper = dir / (tool + "-traced");
  std::ofstream(wrapper) << "#!/bin/bash\nt0=$EPOCHREALTIME\n"
                         << tool << " \"$@\"\nrc=$?\nprintf '%s %s %s %s\\n' " << tool
                         << " \"$t0\" \"$EPOCHREALTIME\" \"${@: -1}\" >> "
                         << shell_quote(log.string()) << "\nexit $rc\n";
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::add);
  return wrapper;
}

struct Span {
  double start = 0, end = 0;
  std::string file;  // the file name of the tool's last argument
};

struct Trace {
  double t0 = 0, t1 = 0;
  std::vector<Span> renders, clip_probes, duration_probes;
  std::map<std::string, double> reports;  // file name -> when its progress event came
};

Trace read_trace(const fs::path& log, double t0, double t1,
                 const std::vector<std::pair<double, std::string>>& reports) {
  Trace trace{t0, t1, {}, {}, {}, {}};
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tool, path;
    Span span;
    fields >> tool >> span.start >> span.end;
    std::getline(fields >> std::ws, path);
    span.file = fs::path(path).filename().string();
    if (tool == "ffmpeg") {
      trace.renders.push_back(span);
    } else if (path.find("/clips/") != std::string::npos) {
      trace.clip_probes.push_back(span);
    } else {
      trace.duration_probes.push_back(span);
    }
  }
  constexpr std::string_view key = "\"current_file\":\"";
  for (const auto& [when, payload] : reports) {
    std::size_t at = payload.find(key);
    if (at == std::string::npos) continue;
    std::size_t from = at + key.size();
    std::string file = payload.substr(from, payload.find('"', from) - from);
    if (!file.empty()) trace.reports[file] = when;
  }
  return trace;
}

// The time within [from, to] during which fewer than four of the spans were running.
double under_four(const std::vector<Span>& spans, double from, double to) {
  std::vector<std::pair<double, int>> edges;
  for (const auto& s : spans) {
    edges.emplace_back(std::clamp(s.start, from, to), +1);
    edges.emplace_back(std::clamp(s.end, from, to), -1);
  }
  std::sort(edges.begin(), edges.end());
  double total = 0, at = from;
  int running = 0;
  for (const auto& [when, delta] : edges) {
    if (running < 4) total += when - at;
    at = when;
    running += delta;
  }
  if (running < 4) total += to - at;
  return total;
}

double sum_of(const std::vector<Span>& spans) {
  double total = 0;
  for (const auto& s : spans) total += s.end - s.start;
  return total;
}

void print_trace(const std::string& side, const Trace& t, std::size_t rows) {
  auto rel = [&](double w) { return w - t.t0; };
  double last_start = t.t0;
  for (const auto& r : t.renders) last_start = std::max(last_start, r.start);
  std::printf(
      "\n%s, last pass: %.2f s wall; %zu renders (%.1f s in all), %zu clip probes "
      "(%.1f s), %zu duration probes (%.1f s)\n",
      side.c_str(), t.t1 - t.t0, t.renders.size(), sum_of(t.renders), t.clip_probes.size(),
      sum_of(t.clip_probes), t.duration_probes.size(), sum_of(t.duration_probes));
  std::printf(
      "  fewer than 4 renders running: %.2f s while combinations were still unstarted "
      "(up to the last render's start at +%.2f s), %.2f s in the whole pass\n",
      under_four(t.renders, t.t0, last_start), rel(last_start), under_four(t.renders, t.t0, t.t1));
  if (!t.clip_probes.empty()) {
    double first = t.clip_probes.front().start, last = 0;
    for (const auto& p : t.clip_probes) {
      first = std::min(first, p.start);
      last = std::max(last, p.end);
    }
    std::printf("  clip probes from +%.2f to +%.2f s\n", rel(first), rel(last));
  }
  std::map<std::string, const Span*> durations;
  for (const auto& p : t.duration_probes) durations[p.file] = &p;
  std::vector<Span> renders = t.renders;
  std::sort(renders.begin(), renders.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  std::printf("  %-40s %8s %8s %17s %8s\n", "job (by render start)", "ffmpeg", "exit",
              "duration probe", "report");
  for (std::size_t i = 0; i < renders.size() && i < rows; ++i) {
    const Span& r = renders[i];
    std::string probe = "-", report = "-";
    char buf[64];
    if (auto d = durations.find(r.file); d != durations.end()) {
      std::snprintf(buf, sizeof buf, "%.2f-%.2f", rel(d->second->start), rel(d->second->end));
      probe = buf;
    }
    if (auto e = t.reports.find(r.file); e != t.reports.end()) {
      std::snprintf(buf, sizeof buf, "%.2f", rel(e->second));
      report = buf;
    }
    std::printf("  %-40.40s %8.2f %8.2f %17s %8s\n", r.file.c_str(), rel(r.start), rel(r.end),
                probe.c_str(), report.c_str());
  }
  if (renders.size() > rows) std::printf("  ... %zu more jobs\n", renders.size() - rows);
}

struct Measured {
  double run_secs = 0, xargs_secs = 0;
  std::size_t combinations = 0;
};

Measured bench_case(const Case& c, int passes) {
  fs::path root = fs::temp_directory_path() /
                  ("morvale-bench-render-" + c.name + "-" + std::to_string(::getpid()));
  fs::create_directories(root / "clips");
  std::cout << "\n== " << c.name << ": making " << 3 * c.clips_per_section << " clips of " << c.secs
            << " s at " << c.width << "x" << c.height << " ..." << std::endl;
  GenerateConfig config = project(root, c);
  BenchApp app(prepare_resources(root));
  fs::path log = root / "tools.log";
  AppState state;
  state.ffmpeg_path = write_wrapper(root / "tools", "ffmpeg", log);
  state.ffprobe_path = write_wrapper(root / "tools", "ffprobe", log);

  auto overlay = prepare_overlay_dir(overlay_fonts_dir(app), {});
  if (!overlay) die(overlay.error());
  auto jobs = baseline_jobs(config, root, *overlay, state.ffmpeg_path);
  std::string list;
  for (const auto& j : jobs) list += j.string() + "\n";
  std::ofstream(root / "jobs.txt") << list;

  Trace run_trace, xargs_trace;
  auto time_run = [&] {
    std::ofstream(log, std::ios::trunc).close();
    (void)app.take_reports();
    double w0 = wall_now();
    auto start = std::chrono::steady_clock::now();
    auto result = generate_combinations(app, state, config);
    double secs = seconds_since(start);
    if (!result) die(result.error());
    if (result->failed_count) die("the run failed: " + result->errors.front());
    run_trace = read_trace(log, w0, wall_now(), app.take_reports());
    return secs;
  };
  auto time_xargs = [&] {
    std::ofstream(log, std::ios::trunc).close();
    double w0 = wall_now();
    auto start = std::chrono::steady_clock::now();
    run_or_die({"xargs", "-a", (root / "jobs.txt").string(), "-P4", "-n1", "sh"});
    double secs = seconds_since(start);
    xargs_trace = read_trace(log, w0, wall_now(), {});
    return secs;
  };
  // Run, baseline, baseline, run: a drift in the machine's load weighs on both sides alike.
  Measured m;
  m.combinations = jobs.size();
  m.run_secs = time_run();
  m.xargs_secs = time_xargs();
  if (passes > 1) {
    m.xargs_secs += time_xargs();
    m.run_secs += time_run();
    m.run_secs /= 2;
    m.xargs_secs /= 2;
  }
  std::size_t rows = c.name == "long" ? jobs.size() : 16;
  print_trace("generation run", run_trace, rows);
  print_trace("xargs -P4", xargs_trace, rows);
  std::printf("\n%s: %zu combinations, %s\n", c.name.c_str(), jobs.size(),
              passes > 1 ? "each side measured twice (run, xargs, xargs, run)"
                         : "each side measured once (run, xargs)");
  std::printf("generation run: %.2f s\n", m.run_secs);
  std::printf("xargs -P4 (same ffmpeg command lines): %.2f s\n", m.xargs_secs);
  std::printf("ratio run / xargs: %.3f (load %s)\n", m.run_secs / m.xargs_secs,
              load_average().c_str());
  std::error_code ec;
  fs::remove_all(*overlay, ec);
  fs::remove_all(root, ec);
  return m;
}

// A wrapper that logs "<tool> <start> <last argument>" before the tool starts.
fs::path write_start_wrapper(const fs::path& dir, const std::string& tool, const fs::path& log) {
  fs::create_directories(dir);
  fs::path wrapper = dir / (tool + "-started");
  std::ofstream(wrapper) << "#!/bin/bash\nprintf '%s %s %s\\n' " << tool
                         << " \"$EPOCHREALTIME\" \"${@: -1}\" >> " << shell_quote(log.string())
                         << "\nexec " << tool << " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::add);
  return wrapper;
}

// The wall-clock start of the first render in the log (an ffmpeg whose last argument is a file,
// not the "-" of a sound-start run), if one has started.
std::optional<double> first_render_start(const fs::path& log) {
  std::ifstream in(log);
  std::string tool, last;
  double when = 0;
  while (in >> tool >> when >> last) {
    if (tool == "ffmpeg" && last != "-") return when;
  }
  return std::nullopt;
}

void bench_first_render(int passes) {
  fs::path root =
      fs::temp_directory_path() / ("morvale-bench-render-first-" + std::to_string(::getpid()));
  fs::create_directories(root / "clips");
  std::cout << "\n== first: making one 60 s clip at 1920x1080, copied to 12 files ..." << std::endl;
  const fs::path made = root / "clips" / "clip0.mp4";
  run_or_die({"ffmpeg",   "-v",      "error",   "-nostdin",
              "-f",       "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=30:duration=60",
              "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=44100:duration=60",
              "-c:v",     "libx264", "-preset", "ultrafast",
              "-pix_fmt", "yuv420p", "-c:a",    "aac",
              "-ac",      "2",       "-y",      made.string()});
  GenerateConfig config;
  for (int s = 0; s < 12; ++s) {
    fs::path clip = root / "clips" / ("clip" + std::to_string(s) + ".mp4");
    if (s > 0) fs::copy_file(made, clip);
    config.sections.push_back(
        Section{"s" + std::to_string(s),
                "S" + std::to_string(s),
                {Clip{clip.string(), clip.filename().string(), std::nullopt, std::nullopt, {}}},
                {}});
  }
  config.output_dir = (root / "out").string();
  config.naming_pattern = "{index}";
  config.target_width = 1080;
  config.target_height = 1920;
  BenchApp app(root);
  fs::path log = root / "starts.log";
  AppState state;
  state.ffmpeg_path = write_start_wrapper(root / "tools", "ffmpeg", log);
  state.ffprobe_path = "ffprobe";
  double total = 0;
  for (int pass = 0; pass < passes; ++pass) {
    std::ofstream(log, std::ios::trunc).close();
    state.cancel_flag->store(false);
    double w0 = wall_now();
    std::optional<double> started;
    std::thread watcher([&] {
      for (int i = 0; i < 6000 && !started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = first_render_start(log);
      }
      state.cancel_flag->store(true);
    });
    (void)generate_combinations(app, state, config);
    watcher.join();
    if (!started) die("no render started within 60 s");
    std::printf("pass %d: the render started %.2f s after the run (load %s)\n", pass + 1,
                *started - w0, load_average().c_str());
    total += *started - w0;
  }
  std::printf("first: mean %.2f s from the run's start to its render's start\n", total / passes);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = argc > 1 ? argv[1] : "both";
  int passes = argc > 2 ? std::atoi(argv[2]) : 2;
  if (which == "first" && passes >= 1 && passes <= 2) {
    bench_first_render(passes);
    return 0;
  }
  if (which != "long" && which != "short" && which != "both")
    die("the case is long, short or both");
  if (passes < 1 || passes > 2) die("passes is 1 or 2");
  std::vector<std::pair<std::string, Measured>> results;
  if (which != "short")
    results.emplace_back("long (27 x 5 s at 1080x1920)", bench_case(kLong, passes));
  if (which != "long")
    results.emplace_back("short (216 x 0.5 s at 160x284)", bench_case(kShort, passes));
  std::printf("\n== ratios run / xargs -P4 (goals: long 1.02, short 1.2)\n");
  for (const auto& [name, m] : results)
    std::printf("%-32s %.3f  (%.2f s against %.2f s; load %s)\n", name.c_str(),
                m.run_secs / m.xargs_secs, m.run_secs, m.xargs_secs, load_average().c_str());
  return 0;
}
