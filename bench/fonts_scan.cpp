// The installed-font scan against fontconfig's fc-scan over the same files, in one run.
//
//   bench_fonts [folder ...]   (default: the system's font folders)
//
// Prints the best of several rounds for each side and the ratio scan / fc-scan. fc-scan reads
// every table it knows and computes each face's character set; the scan reads four small tables
// and the names, so the ratio is expected to stay at or below 1.0.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/fonts.hpp"
#include "platform/font_file.hpp"
#include "platform/process.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr std::size_t kFilesPerFcScan = 500;  // keeps each argument list well inside the limit

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// fc-scan of every file, in as few runs as the argument limit allows; false when it fails.
bool run_fc_scan(const std::vector<fs::path>& files) {
  for (std::size_t at = 0; at < files.size(); at += kFilesPerFcScan) {
    std::vector<std::string> argv = {"fc-scan", "--format=%{file}\n"};
    for (std::size_t i = at; i < std::min(files.size(), at + kFilesPerFcScan); ++i)
      argv.push_back(files[i].string());
    auto run = morvale::platform::run_to_completion(argv);
    if (!run.ok() || !run->status.success()) {
      std::fprintf(stderr, "fc-scan failed: %s\n",
                   run.ok() ? run->err.c_str() : run.error().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
  if (folders.empty()) folders = morvale::platform::system_font_folders();

  std::vector<fs::path> files;
  for (const auto& folder : folders) morvale::scan_font_dir(folder, 0, files);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no font files found\n");
    return 1;
  }

  double best_scan = 1e9, best_fc = 1e9;
  std::size_t families = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    families = morvale::scan_font_folders(folders).size();
    best_scan = std::min(best_scan, seconds_since(start));
    start = Clock::now();
    if (!run_fc_scan(files)) return 1;
    best_fc = std::min(best_fc, seconds_since(start));
  }
  std::printf("font files: %zu, families: %zu, rounds: %d (best of each)\n", files.size(), families,
              kRounds);
  std::printf("scan:    %.2f ms\n", best_scan * 1000);
  std::printf("fc-scan: %.2f ms\n", best_fc * 1000);
  std::printf("ratio scan / fc-scan: %.3f (target <= 1.0)\n", best_scan / best_fc);
  return 0;
}
