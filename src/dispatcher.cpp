#include "dispatcher.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "commands/folders.hpp"
#include "commands/fonts.hpp"
#include "commands/generate/generate.hpp"
#include "commands/generate/run_plan.hpp"
#include "commands/media.hpp"
#include "commands/onboarding.hpp"
#include "commands/project.hpp"
#include "ffmpeg/media_tools.hpp"
#include "model/records.hpp"
#include "notifications/notifications.hpp"

namespace morvale {

// Where an asynchronous command waits for a worker. Every lane takes its tasks in the order they
// came; a worker serves the first lane, in this order, that has a task and room to start it.
enum class Lane : std::size_t {
  // Everything else: a run, a fetch, a font scan; as many at once as there are workers.
  general,
  // The reads and writes of the user's and the program's files, one at a time: two saves of
  // one file land in the order they were asked for, and a load after a save reads what it wrote.
  files,
  // The tool runs of the media commands (a probe, a thumbnail), at most three workers in four at
  // once: a page that asks for thousands of probes still leaves a run, a notifications fetch or
  // a font scan a worker. The tools run below the window's priority, so on an idle machine they
  // may take most of the processors without slowing it.
  media,
};
// Each tool run stops with the program at Ctrl+Z (see hold_in_job), which holds a few dozen
// children at once beside a run's renders; more runs at once would gain little on any machine.
constexpr std::size_t kMostMediaRuns = 24;
constexpr std::size_t lane_count = 3;

// The worker pool of the asynchronous commands: a fixed set of threads serving the lanes.
struct Dispatcher::Pool {
  explicit Pool(std::size_t count) {
    if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
    lanes[index(Lane::general)].limit = count;
    lanes[index(Lane::files)].limit = 1;
    lanes[index(Lane::media)].limit = std::clamp<std::size_t>(count * 3 / 4, 1, kMostMediaRuns);
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (auto& t : threads) t.join();
  }

  void spawn(std::function<void()> task, Lane lane) {
    {
      std::lock_guard lock(mutex);
      lanes[index(lane)].tasks.push_back(std::move(task));
    }
    wake.notify_one();
  }

  // Blocks until lane has no task queued or running, or limit has passed.
  void drain(Lane lane, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    const LaneQueue& queue = lanes[index(lane)];
    drained.wait_for(lock, limit, [&] { return queue.tasks.empty() && queue.running == 0; });
  }

 private:
  struct LaneQueue {
    std::deque<std::function<void()>> tasks;
    std::size_t limit = 1;
    std::size_t running = 0;
  };

  static constexpr std::size_t index(Lane lane) { return static_cast<std::size_t>(lane); }

  // The lane a worker may start a task of now; called with the lock held.
  LaneQueue* startable() {
    for (auto& lane : lanes) {
      if (!lane.tasks.empty() && lane.running < lane.limit) return &lane;
    }
    return nullptr;
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      LaneQueue* lane = nullptr;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || startable() != nullptr; });
        // Stopping with nothing this worker may take: the tasks still queued in a full lane are
        // run by the workers that are running one of it now.
        lane = startable();
        if (lane == nullptr) return;
        task = std::move(lane->tasks.front());
        lane->tasks.pop_front();
        ++lane->running;
      }
      task();
      {
        std::lock_guard lock(mutex);
        --lane->running;
      }
      // The lane has room again; a worker that found it full may take its next task now.
      wake.notify_one();
      drained.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable drained;
  std::array<LaneQueue, lane_count> lanes;
  bool stopping = false;
  std::vector<std::thread> threads;
};

Answer answer_error(std::string_view text) {
  return Answer{false, json::string_literal(text)};
}

namespace {

// Everything a command needs while it reads its parameters and runs.
struct Call {
  AppHandle& app;
  const StateLookup& state;
  const CommandCall& call;
};

Answer answer_null() {
  return Answer{true, "null"};
}

using morvale::answer_error;
template <class T>
Answer answer_error(const Result<T>& failed) {
  return answer_error(failed.error());
}

std::string invalid_args(const Call& c, std::string_view key, std::string_view description) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `" + c.call.name + "`: ";
  text += description;
  return text;
}

// How the reader names a value of the wrong type, e.g. "integer `5`".
std::string unexpected(const json::Value& v) {
  using Kind = json::Value::Kind;
  switch (v.kind()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::negative_integer:
      return "integer `" + std::to_string(v.as_negative()) + "`";
    case Kind::unsigned_integer:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Kind::floating:
      return "floating point `" + json::to_compact(v) + "`";
    case Kind::string:
      return "string " + json::string_literal(v.as_string());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

// The member of the arguments object under key, or the missing-key / bytes-payload text.
Result<const json::Value*> member(const Call& c, std::string_view key) {
  const std::string& command = c.call.name;
  if (!c.call.args) {
    return fail(invalid_args(c, key,
                             "command " + command + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload"));
  }
  const json::Value* v = c.call.args->find(key);
  if (v == nullptr) {
    return fail(
        invalid_args(c, key, "command " + command + " missing required key " + std::string(key)));
  }
  return v;
}

Result<std::string> text_arg(const Call& c, std::string_view key) {
  auto v = member(c, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) {
    return fail(invalid_args(c, key, "invalid type: " + unexpected(**v) + ", expected a string"));
  }
  return (*v)->as_string();
}

// A record argument, read with the record's own reader; its error text is kept whole.
template <class Reader>
auto record_arg(const Call& c, std::string_view key, Reader reader)
    -> decltype(reader(json::Value{})) {
  auto v = member(c, key);
  if (!v) return std::move(v).take_error();
  auto record = reader(**v);
  if (!record) return fail(invalid_args(c, key, record.error()));
  return record;
}

Result<std::shared_ptr<const AppState>> state_param(const Call& c) {
  auto state = c.state ? c.state() : nullptr;
  if (!state) {
    return fail("state not managed for field `state` on command `" + c.call.name +
                "`. You must call `.manage()` before using this command");
  }
  return state;
}

Answer answer_status(const Status& status) {
  return status ? answer_null() : answer_error(status);
}

Answer answer_text(const Result<std::string>& text) {
  return text ? Answer{true, json::string_literal(*text)} : answer_error(text);
}

template <class T, class Writer>
Answer answer_record(const Result<T>& r, Writer write) {
  return r ? Answer{true, write(*r)} : answer_error(r);
}

// --- the commands, each reading its parameters in table order ---

Answer run_export_csv(const Call& c) {
  auto records = record_arg(c, "records", combination_records_from_json);
  if (!records) return answer_error(records);
  auto output = text_arg(c, "outputPath");
  if (!output) return answer_error(output);
  return answer_status(export_csv(*records, *output));
}

Answer run_save_project(const Call& c) {
  auto path = text_arg(c, "path");
  if (!path) return answer_error(path);
  auto project = member(c, "project");  // any JSON value, null included
  if (!project) return answer_error(project);
  return answer_status(save_project(*path, **project));
}

Answer run_load_project(const Call& c) {
  auto path = text_arg(c, "path");
  if (!path) return answer_error(path);
  return answer_record(load_project(*path),
                       [](const json::Value& v) { return json::to_compact(v); });
}

Answer run_open_in_finder(const Call& c) {
  auto path = text_arg(c, "path");
  if (!path) return answer_error(path);
  return answer_status(open_in_finder(*path));
}

Answer run_get_clip_info(const Call& c) {
  auto state = state_param(c);
  if (!state) return answer_error(state);
  auto path = text_arg(c, "path");
  if (!path) return answer_error(path);
  return answer_record(get_clip_info(**state, *path), clip_info_to_json);
}

Answer run_get_audio_info(const Call& c) {
  auto state = state_param(c);
  if (!state) return answer_error(state);
  auto path = text_arg(c, "path");
  if (!path) return answer_error(path);
  return answer_record(probe_audio_info((*state)->ffprobe_path, *path), audio_info_to_json);
}

// A thumbnail call's parameters; the command itself runs through the dispatcher's thumbnail
// queue (see Dispatcher::Thumbnails).
struct ThumbnailCall {
  std::shared_ptr<const AppState> state;
  ThumbnailRequest request;
};

Result<ThumbnailCall> thumbnail_params(const Call& c) {
  auto state = state_param(c);
  if (!state) return std::move(state).take_error();
  auto video = text_arg(c, "videoPath");
  if (!video) return std::move(video).take_error();
  auto output = text_arg(c, "outputPath");
  if (!output) return std::move(output).take_error();
  return ThumbnailCall{*state, {*video, *output}};
}

Answer run_generate_thumbnail(const Call& c) {
  auto params = thumbnail_params(c);
  if (!params) return answer_error(params);
  return answer_text(
      generate_thumbnail(*params->state, params->request.video_path, params->request.output_path));
}

Answer run_get_ffmpeg_version(const Call& c) {
  auto state = state_param(c);
  if (!state) return answer_error(state);
  return Answer{true, json::string_literal(get_ffmpeg_version(**state))};
}

Answer run_cancel_generation(const Call& c) {
  auto state = state_param(c);
  if (!state) return answer_error(state);
  (*state)->cancel_flag->store(true, std::memory_order_seq_cst);
  return answer_null();
}

Answer run_list_system_fonts(const Call&) {
  return answer_record(list_system_fonts(), list_to_json<SystemFontFamily>);
}

Answer run_generate_combinations(const Call& c) {
  auto state = state_param(c);
  if (!state) return answer_error(state);
  auto config = record_arg(c, "config", generate_config_from_json);
  if (!config) return answer_error(config);
  return answer_record(generate_combinations(c.app, **state, std::move(*config)),
                       generate_result_to_json);
}

Answer run_find_existing_outputs(const Call& c) {
  auto config = record_arg(c, "config", generate_config_from_json);
  if (!config) return answer_error(config);
  return answer_record(find_existing_outputs(*config), [](const std::vector<std::string>& names) {
    std::string out = "[";
    for (const auto& name : names) out += (out.size() > 1 ? "," : "") + json::string_literal(name);
    return out + "]";
  });
}

Answer run_get_demo_clip_path(const Call& c) {
  auto filename = text_arg(c, "filename");
  if (!filename) return answer_error(filename);
  return answer_text(get_demo_clip_path(c.app, *filename));
}

Answer run_get_temp_output_dir(const Call&) {
  return answer_text(get_temp_output_dir());
}

Answer run_get_thumbnail_dir(const Call&) {
  return answer_text(get_thumbnail_dir());
}

Answer run_read_onboarding_state(const Call& c) {
  return Answer{true, onboarding_state_to_json(read_onboarding_state(c.app))};
}

Answer run_save_onboarding_state(const Call& c) {
  auto state = record_arg(c, "state", onboarding_state_from_json);
  if (!state) return answer_error(state);
  return answer_status(save_onboarding_state(c.app, *state));
}

Answer run_fetch_notifications(const Call& c) {
  return answer_record(fetch_notifications(c.app), list_to_json<AppNotification>);
}

Answer run_dismiss_notification(const Call& c) {
  auto id = text_arg(c, "id");
  if (!id) return answer_error(id);
  return answer_status(dismiss_notification(c.app, *id));
}

// Where a command runs: no lane means at once on the calling thread, before dispatch() returns;
// a lane means as a task of the pool, waiting in that lane.
constexpr std::optional<Lane> at_once = std::nullopt;

struct Command {
  std::string_view name;
  std::optional<Lane> lane;
  Answer (*run)(const Call&);
};

constexpr std::array<Command, 19> commands = {{
    {"export_csv", Lane::files, run_export_csv},
    {"save_project", Lane::files, run_save_project},
    {"load_project", Lane::files, run_load_project},
    {"open_in_finder", Lane::general, run_open_in_finder},  // waits a moment for xdg-open
    {"get_clip_info", Lane::media, run_get_clip_info},
    {"get_audio_info", Lane::media, run_get_audio_info},
    {"generate_thumbnail", Lane::media, run_generate_thumbnail},
    {"get_ffmpeg_version", Lane::general, run_get_ffmpeg_version},
    {"cancel_generation", at_once, run_cancel_generation},
    {"list_system_fonts", Lane::general, run_list_system_fonts},
    {"generate_combinations", Lane::general, run_generate_combinations},
    {"find_existing_outputs", Lane::general, run_find_existing_outputs},
    {"get_demo_clip_path", at_once, run_get_demo_clip_path},
    {"get_temp_output_dir", at_once, run_get_temp_output_dir},
    {"get_thumbnail_dir", at_once, run_get_thumbnail_dir},
    {"read_onboarding_state", Lane::files, run_read_onboarding_state},
    {"save_onboarding_state", Lane::files, run_save_onboarding_state},
    {"fetch_notifications", Lane::general, run_fetch_notifications},
    {"dismiss_notification", Lane::general, run_dismiss_notification},
}};

const Command* find_command(std::string_view name) {
  for (const auto& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// The thumbnail calls that wait for a worker of the media lane. Each call queues one task, and
// the first task a worker starts takes as many of the calls waiting as one ffmpeg run makes
// (generate_thumbnails), so a board of many clips starts ffmpeg once for several pictures; a
// task that finds its call already taken ends at once. A call's parameters are read on the
// worker, as every task's are.
struct Dispatcher::Thumbnails {
  struct Waiting {
    CommandCall call;
    Responder respond;
  };

  void add(CommandCall call, Responder respond) {
    std::lock_guard lock(mutex);
    waiting.push_back({std::move(call), std::move(respond)});
  }

  std::vector<Waiting> take() {
    std::lock_guard lock(mutex);
    std::vector<Waiting> taken;
    while (!waiting.empty() && taken.size() < kThumbnailsPerRun) {
      taken.push_back(std::move(waiting.front()));
      waiting.pop_front();
    }
    return taken;
  }

  void make_waiting(AppHandle& app, const StateLookup& state) {
    std::vector<ThumbnailCall> calls;
    std::vector<Responder> responders;
    for (auto& w : take()) {
      auto params = thumbnail_params(Call{app, state, w.call});
      if (!params) {
        w.respond(answer_error(params));
        continue;
      }
      calls.push_back(std::move(*params));
      responders.push_back(std::move(w.respond));
    }
    // The state lookup answers one state for the program's life: the run shares its tools.
    std::vector<ThumbnailRequest> requests;
    for (const auto& c : calls) requests.push_back(c.request);
    if (requests.empty()) return;
    auto made = generate_thumbnails(*calls.front().state, requests);
    for (std::size_t i = 0; i < made.size(); ++i) responders[i](answer_text(made[i]));
  }

  std::mutex mutex;
  std::deque<Waiting> waiting;
};

Dispatcher::Dispatcher(AppHandle& app, StateLookup state, std::size_t workers)
    : app_(app),
      state_(std::move(state)),
      thumbnails_(std::make_unique<Thumbnails>()),
      pool_(std::make_unique<Pool>(workers)) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::dispatch(CommandCall call, Responder respond) {
  const Command* command = find_command(call.name);
  if (command == nullptr) return false;
  if (!command->lane) {
    respond(command->run(Call{app_, state_, call}));
    return true;
  }
  if (command->run == run_generate_thumbnail) {
    thumbnails_->add(std::move(call), std::move(respond));
    pool_->spawn([this] { thumbnails_->make_waiting(app_, state_); }, *command->lane);
    return true;
  }
  // The task owns the call and the responder until it answers; nothing waits for it.
  pool_->spawn(
      [this, command, call = std::move(call), respond = std::move(respond)] {
        respond(command->run(Call{app_, state_, call}));
      },
      *command->lane);
  return true;
}

void Dispatcher::invoke(CommandCall call, Responder respond) {
  std::string name = call.name;
  if (!dispatch(std::move(call), respond)) respond(answer_error(command_not_found_text(name)));
}

void Dispatcher::finish_file_work(std::chrono::milliseconds limit) {
  pool_->drain(Lane::files, limit);
}

void Dispatcher::stop_every_generation_run() {
  if (auto state = state_()) state->cancel_flag->store(true, std::memory_order_seq_cst);
  morvale::stop_every_generation_run();
}

}  // namespace morvale
