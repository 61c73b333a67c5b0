// Time and peak memory of planning a large run, one question per process:
//
//   bench_plan <sections> <clips per section> find     the page's question before a run
//   bench_plan <sections> <clips per section> cancel   a run cancelled 1 s after it starts
//   bench_plan <sections> <clips per section> fail     a run whose every job fails at once
//
// 12 sections of 4 clips make 16,777,216 combinations; 5 of 10 make 100,000. The tools are
// stand-ins (a render that sleeps, a probe that fails), so only the run's own work is measured.
// Prints the wall time to the answer, the peak resident memory (VmHWM) and the answer.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "commands/generate/generate.hpp"
#include "commands/generate/run_plan.hpp"

namespace {
namespace fs = std::filesystem;
using namespace morvale;

class BenchApp : public AppHandle {
 public:
  std::optional<fs::path> app_data_dir() const override { return std::nullopt; }
  std::optional<fs::path> resource_dir() const override { return std::nullopt; }
  void emit(std::string_view, std::string) override {}
};

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
  fs::path path = dir / name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

GenerateConfig board(int sections, int clips, const fs::path& out, std::string pattern) {
  GenerateConfig config;
  for (int s = 0; s < sections; ++s) {
    Section section{"s" + std::to_string(s), "Section " + std::to_string(s), {}, {}};
    for (int c = 0; c < clips; ++c) {
      std::string name = "clip-" + std::to_string(s) + "-" + std::to_string(c) + ".mp4";
      section.clips.push_back(Clip{"/nowhere/" + name, name, std::nullopt, std::nullopt, {}});
    }
    config.sections.push_back(std::move(section));
  }
  config.output_dir = out.string();
  config.naming_pattern = std::move(pattern);
  config.target_width = 1080;
  config.target_height = 1920;
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_plan <sections> <clips per section> find|cancel|fail\n");
    return 2;
  }
  const int sections = std::stoi(argv[1]), clips = std::stoi(argv[2]);
  const std::string mode = argv[3];
  fs::path dir = fs::temp_directory_path() / ("bench_plan_" + std::to_string(::getpid()));
  fs::create_directories(dir / "out");
  const std::string pattern = mode == "fail" ? "../{index}" : "{index}_{sections}";
  GenerateConfig config = board(sections, clips, dir / "out", pattern);

  std::string answer;
  auto start = std::chrono::steady_clock::now();
  double secs = 0;
  if (mode == "find") {
    auto existing = find_existing_outputs(config);
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    answer = existing ? std::to_string(existing->size()) + " existing" : existing.error();
  } else {
    AppState state;
    state.ffmpeg_path = script(dir, "ffmpeg", "sleep 30");
    state.ffprobe_path = script(dir, "ffprobe", "exit 1");
    BenchApp app;
    std::thread canceller;
    if (mode == "cancel") {
      canceller = std::thread([&state] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.cancel_flag->store(true);
      });
    }
    auto result = generate_combinations(app, state, config);
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (canceller.joinable()) canceller.join();
    answer = result ? "cancelled " + std::to_string(result->cancelled) + ", failed " +
                          std::to_string(result->failed_count)
                    : result.error();
  }
  std::printf("%d x %d %s: %.2f s, peak %.1f MiB: %s\n", sections, clips, mode.c_str(), secs,
              peak_rss_kib() / 1024.0, answer.c_str());
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
