#include "commands/generate/generate.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "commands/generate/clip_probes.hpp"
#include "commands/generate/combinations.hpp"
#include "commands/generate/naming.hpp"
#include "commands/generate/run_plan.hpp"
#include "commands/generate/timestamp.hpp"
#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/overlay.hpp"
#include "ffmpeg/render_job.hpp"
#include "platform/file_io.hpp"
#include "platform/log.hpp"
#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTarget = "app_lib::commands::generate";
constexpr std::size_t kMaxConcurrentJobs = 4;
constexpr std::size_t kMaxErrorTexts = 5;
// The clips are probed and their sound starts learnt ahead of the renders, several at once:
// short runs each, so the first render starts as soon as its own clips are known.
constexpr std::size_t kLearnersAhead = 8;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Every run in progress, so that shut-down can cancel them and wait for their end. A run clears
// its cancel flag while registering, under the same lock a shut-down takes to set the flags,
// so a run that starts while the program closes is cancelled too.
struct RunRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<CancelFlag> flags;  // one entry per run in progress
  std::size_t shutting_down = 0;  // callers inside stop_every_generation_run
};

RunRegistry& registry() {
  static RunRegistry r;
  return r;
}

class RegisteredRun {
 public:
  explicit RegisteredRun(CancelFlag flag) : flag_(std::move(flag)) {
    std::lock_guard lock(registry().mutex);
    flag_->store(false);
    if (registry().shutting_down > 0) flag_->store(true);
    registry().flags.push_back(flag_);
  }
  ~RegisteredRun() {
    std::lock_guard lock(registry().mutex);
    auto& flags = registry().flags;
    for (auto it = flags.begin(); it != flags.end(); ++it) {
      if (it->get() == flag_.get()) {
        flags.erase(it);
        break;
      }
    }
    registry().ended.notify_all();
  }
  RegisteredRun(const RegisteredRun&) = delete;
  RegisteredRun& operator=(const RegisteredRun&) = delete;

 private:
  CancelFlag flag_;
};

// Removes the run's overlay work folder when the run ends, however it ends.
class OverlayFolder {
 public:
  OverlayFolder() = default;
  OverlayFolder(const OverlayFolder&) = delete;
  OverlayFolder& operator=(const OverlayFolder&) = delete;
  ~OverlayFolder() { remove(); }
  void hold(fs::path path) { path_ = std::move(path); }
  const std::optional<fs::path>& path() const { return path_; }
  void remove() {
    if (!path_) return;
    std::error_code ec;
    fs::remove_all(*path_, ec);
    path_.reset();
  }

 private:
  std::optional<fs::path> path_;
};

struct GenerationRun {
  GenerationRun(const GenerateConfig& c, CancelFlag flag, AppHandle& a, const AppState& state)
      : config(c),
        cancel_flag(std::move(flag)),
        app(a),
        ffmpeg_path(state.ffmpeg_path),
        ffprobe_path(state.ffprobe_path),
        clip_probes(
            std::make_shared<ClipProbes>(state.ffprobe_path, state.ffmpeg_path, cancel_flag)) {}

  const GenerateConfig& config;
  CancelFlag cancel_flag;
  AppHandle& app;
  fs::path ffmpeg_path;
  fs::path ffprobe_path;
  std::shared_ptr<ClipProbes> clip_probes;  // shared by every job of the run
  std::shared_ptr<OutputFolder> output;     // opened once; every job writes relative to it
  OverlayFolder overlay_dir;
  OverlayMap overlay_map;
  std::uint32_t total = 0;
  std::atomic<std::uint32_t> finished{0};
  std::atomic<std::uint32_t> failed{0};
  // Held for the whole of a job's report, so the progress events carry 1, 2, 3, ... in emission
  // order; it also guards records and errors, which end_run() reads once every worker has joined.
  std::mutex report_mutex;
  std::vector<CombinationRecord> records;
  std::vector<std::string> errors;
};

struct CombinationJob {
  std::size_t index = 0;
  std::string filename;
  Result<std::string> output_path;  // the failure text when no output path can be made
  std::vector<SectionClipPair> pairs;
  CombinationJobInputs inputs;
};

bool carries_text_variants(const GenerateConfig& config) {
  for (const auto& section : config.sections) {
    if (!section.text_variants.empty()) return true;
    for (const auto& clip : section.clips) {
      if (!clip.text_variants.empty()) return true;
    }
  }
  return false;
}

std::string choice_stem(std::size_t section, const SectionChoice& choice) {
  auto index = [](const std::optional<std::size_t>& i) {
    return i ? std::to_string(*i) : std::string("x");
  };
  return "s" + std::to_string(section) + "_c" + std::to_string(choice.clip) + "_v" +
         index(choice.clip_variant) + "_sv" + index(choice.section_variant);
}

std::vector<TextLayer> pick_layers(const Section& section, const SectionChoice& choice) {
  std::vector<TextLayer> layers;
  const Clip& clip = section.clips.at(choice.clip);
  if (choice.clip_variant && *choice.clip_variant < clip.text_variants.size()) {
    const auto& own = clip.text_variants[*choice.clip_variant].layers;
    layers.insert(layers.end(), own.begin(), own.end());
  }
  if (choice.section_variant && *choice.section_variant < section.text_variants.size()) {
    const auto& shared = section.text_variants[*choice.section_variant].layers;
    layers.insert(layers.end(), shared.begin(), shared.end());
  }
  return layers;
}

// The work folder with its fonts, then one script per distinct pick that carries text.
Status prepare_overlays(GenerationRun& run,
                        const std::vector<std::vector<SectionChoice>>& choice_lists) {
  FontFileSet installed = variant_font_files(run.config);
  auto folder = prepare_overlay_dir(overlay_fonts_dir(run.app),
                                    std::vector<fs::path>(installed.begin(), installed.end()));
  if (!folder) return std::move(folder).take_error();
  run.overlay_dir.hold(*folder);
  for (std::size_t s = 0; s < choice_lists.size(); ++s) {
    for (const auto& choice : choice_lists[s]) {
      // After a cancel no job begins, so no script is needed: a large board stops at once.
      if (run.cancel_flag->load()) return success();
      if (!choice.clip_variant && !choice.section_variant) continue;
      auto script = write_overlay_script(*folder, choice_stem(s, choice),
                                         pick_layers(run.config.sections[s], choice),
                                         run.config.target_width, run.config.target_height);
      if (!script) {
        run.overlay_dir.remove();
        return std::move(script).take_error();
      }
      run.overlay_map[{s, choice}] = *script;
    }
  }
  return success();
}

void emit_progress(GenerationRun& run, std::uint32_t current, const std::string& file) {
  run.app.emit("generation-progress",
               generation_progress_to_json(GenerationProgress{current, run.total, file}));
}

CombinationJob make_combination_job(const GenerationRun& run, std::size_t index,
                                    const Combination& combination, RunFileNames& names) {
  const GenerateConfig& config = run.config;
  std::string filename = planned_file_name(config, combination, index, names);
  Result<std::string> output_path = join_output_path(config.output_dir, filename);
  CombinationJob job{index,
                     std::move(filename),
                     std::move(output_path),
                     build_section_clip_pairs(config, combination),
                     {}};
  CombinationJobInputs& in = job.inputs;
  in.picks = build_pick_entries(config, run.overlay_map, combination);
  if (job.output_path) {
    in.output_path = *job.output_path;
    auto slot = run.output->slot(job.filename);
    if (slot)
      in.output_slot = std::move(slot).value();
    else
      job.output_path = std::move(slot).take_error();
  }
  in.thumbnail_path = config.thumbnail_path;
  in.audio_settings = config.audio_settings;
  in.target_width = config.target_width;
  in.target_height = config.target_height;
  in.scale_mode = config.scale_mode;
  in.ffmpeg_path = run.ffmpeg_path;
  in.ffprobe_path = run.ffprobe_path;
  in.cancel_flag = run.cancel_flag;
  in.overlay_dir = run.overlay_dir.path();
  in.probe_clip = [probes = run.clip_probes](const std::string& path) { return probes->get(path); };
  in.sound_delay = [probes = run.clip_probes](const ConcatSegment& segment) {
    return probes->sound_delay(segment);
  };
  return job;
}

// What came back from a job's render: success with the scratch file still to be put in place,
// or the failure text. place_and_report fills in the file's length once it is in place.
struct RenderOutcome {
  std::optional<std::string> failure;
  std::optional<ScratchRender> rendered;
  std::optional<double> duration_secs;
};

// The text of a job step that broke instead of answering (out of memory, say): the job counts
// as failed with it, like any failure it reports itself.
std::string unexpected_failure_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string("Internal error: ") + e.what();
  } catch (...) {
    return "Internal error";
  }
}

RenderOutcome render(const CombinationJob& job) {
  if (!job.output_path) return {job.output_path.error(), std::nullopt, std::nullopt};
  try {
    auto rendered = render_to_scratch(job.inputs);
    if (!rendered) return {rendered.error(), std::nullopt, std::nullopt};
    return {std::nullopt, std::move(rendered).value(), std::nullopt};
  } catch (...) {
    return {unexpected_failure_text(), std::nullopt, std::nullopt};
  }
}

// Checks the finished scratch file, probes its length and moves it over the output.
void put_rendered_file_in_place(const CombinationJob& job, RenderOutcome& outcome) {
  if (outcome.failure || !outcome.rendered) return;
  try {
    auto placed = put_in_place(job.inputs, *outcome.rendered);
    if (!placed) {
      outcome.failure = placed.error();
      return;
    }
    outcome.duration_secs = placed->duration_secs;
  } catch (...) {
    outcome.failure = unexpected_failure_text();
  }
}

void report(GenerationRun& run, const CombinationJob& job, const RenderOutcome& outcome,
            std::optional<CombinationRecord> record) {
  std::lock_guard report_lock(run.report_mutex);
  if (record) run.records.push_back(std::move(*record));
  std::uint32_t current = run.finished.fetch_add(1) + 1;
  emit_progress(run, current, job.filename);
  if (!outcome.failure) return;
  log::logger(kLogTarget)->error("Failed to generate combination: {}", *outcome.failure);
  run.failed.fetch_add(1);
  if (run.errors.size() < kMaxErrorTexts) run.errors.push_back(*outcome.failure);
}

// After the render: the duration probe of a finished file, its record and the job's report.
void place_and_report(GenerationRun& run, const CombinationJob& job, RenderOutcome outcome) {
  put_rendered_file_in_place(job, outcome);
  std::optional<CombinationRecord> record;
  if (!outcome.failure) {
    record = CombinationRecord{job.filename, *job.output_path, job.pairs, outcome.duration_secs,
                               rfc3339_utc(std::chrono::system_clock::now())};
  }
  report(run, job, outcome, std::move(record));
}

// Runs each placement step (place_and_report) of one worker on a thread of its own, so that the
// worker starts its next render while the previous file is probed and reported. Holds at most one
// step at a time: handing over the next one first waits for the previous. Without a spare thread
// the step runs on the caller's.
class PlacementThread {
 public:
  PlacementThread() = default;
  PlacementThread(const PlacementThread&) = delete;
  PlacementThread& operator=(const PlacementThread&) = delete;
  ~PlacementThread() { wait(); }

  void hand(std::function<void()> step) {
    wait();
    thread_ = platform::thread_or_here(std::move(step));
  }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Hands out the combinations in product order, walked one at a time, to at most four workers;
// after a cancel no job begins, and none leaves a trace.
class JobFeed {
 public:
  JobFeed(GenerationRun& run, const RunPlan& plan) : run_(run), walk_(plan.choice_lists) {}

  std::optional<CombinationJob> next() {
    std::lock_guard lock(mutex_);
    if (walk_.done() || run_.cancel_flag->load()) return std::nullopt;
    CombinationJob job = make_combination_job(run_, walk_.index(), walk_.current(), names_);
    walk_.next();
    return job;
  }

 private:
  GenerationRun& run_;
  std::mutex mutex_;
  CombinationWalk walk_;
  RunFileNames names_;  // jobs are made in combination order, under the lock
};

// A job: its render here, then its placement beside the worker's next render. So as long as
// combinations remain, four renders run.
void work(GenerationRun& run, JobFeed& feed) {
  PlacementThread placement;
  while (auto job = feed.next()) {
    RenderOutcome outcome = render(*job);
    placement.hand([&run, job = std::move(*job), outcome] { place_and_report(run, job, outcome); });
  }
}

// The calling thread is one of the workers, and a worker that cannot have a thread of its own
// works on the calling thread, so a run goes on (with fewer jobs at once) even when no further
// thread can be started.
void run_jobs(GenerationRun& run, const RunPlan& plan) {
  JobFeed feed(run, plan);
  std::vector<std::thread> helpers;
  std::size_t wanted = std::min<std::uint64_t>(kMaxConcurrentJobs, plan.total);
  helpers.reserve(wanted);
  for (std::size_t i = 1; i < wanted; ++i) {
    helpers.push_back(platform::thread_or_here([&run, &feed] { work(run, feed); }));
  }
  work(run, feed);
  for (auto& t : helpers) {
    if (t.joinable()) t.join();
  }
}

// Ends the run once every worker has joined: removes its work folder and gathers its result.
GenerateResult end_run(GenerationRun& run) {
  run.overlay_dir.remove();
  GenerateResult result;
  std::uint32_t finished = run.finished.load();
  std::uint32_t failed = run.failed.load();
  result.cancelled = run.cancel_flag->load();
  result.records = run.records;  // every worker has joined
  result.errors = run.errors;
  result.total_generated = finished - failed;
  result.output_dir = run.config.output_dir;
  result.failed_count = failed;
  return result;
}

}  // namespace

Result<GenerateResult> generate_combinations(AppHandle& app, const AppState& state,
                                             GenerateConfig config) {
  CancelFlag flag =
      state.cancel_flag ? state.cancel_flag : std::make_shared<std::atomic<bool>>(false);
  RegisteredRun registered(flag);  // clears the flag

  auto plan = plan_run(config);
  if (!plan) return std::move(plan).take_error();
  auto output = open_run_output_folder(config);
  if (!output) return std::move(output).take_error();
  if (auto folders = open_planned_folders(config, *plan, **output); !folders)
    return std::move(folders).take_error();

  GenerationRun run(config, flag, app, state);
  run.output = std::move(output).value();
  run.total = static_cast<std::uint32_t>(plan->total);
  if (carries_text_variants(config)) {
    if (auto prepared = prepare_overlays(run, plan->choice_lists); !prepared)
      return std::move(prepared).take_error();
  }

  emit_progress(run, 0, "");
  run.clip_probes->learn_ahead(clips_in_order_of_need(config, *plan), kLearnersAhead);
  run_jobs(run, *plan);
  // A run ends whole: nothing it started outlives its answer.
  run.clip_probes->stop();
  GenerateResult result = end_run(run);
  app.emit("generation-complete", generate_result_to_json(result));
  return result;
}

void stop_every_generation_run() {
  RunRegistry& r = registry();
  std::unique_lock lock(r.mutex);
  ++r.shutting_down;
  for (const auto& flag : r.flags) flag->store(true);
  r.ended.wait(lock, [&r] { return r.flags.empty(); });
  --r.shutting_down;
}

}  // namespace morvale
