// Reads and writes a project-like JSON document of about 20 MB (or the size given in MB) and
// prints the throughput of our text reader and compact writer, next to nlohmann-json reading
// and dumping the same bytes in the same run. Prints only; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/json.hpp"
#include "model/records.hpp"

#ifdef MORVALE_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

using morvale::json::Array;
using morvale::json::Object;
using morvale::json::Value;

// Members are added one by one: brace-initialised objects trip a false uninitialised-value
// warning of GCC 12 inside std::variant.
Value text_layer(int n) {
  Object o;
  o["id"] = "layer_" + std::to_string(n);
  o["text"] = "Limited offer \"today\"\nSave " + std::to_string(n % 90) + "%";
  o["font"] = n % 2 ? "grotesk" : "system";
  o["weight"] = 400 + (n % 3) * 100;
  o["align"] = "center";
  o["size"] = 84.5 + n % 7;
  o["x"] = 50.0;
  o["y"] = 12.25 + (n % 50);
  o["rotation"] = -3.5;
  o["color"] = "#ffcc00";
  o["opacity"] = 100;
  o["tracking"] = 0.5;
  o["shadow"] = true;
  o["stroke"] = false;
  o["box"] = n % 5 == 0;
  o["system_font"] = nullptr;
  return o;
}

Value clip_info(int n) {
  Object o;
  o["duration_secs"] = 12.345678 + n;
  o["width"] = 1080;
  o["height"] = 1920;
  o["fps"] = 29.97;
  o["codec"] = "h264";
  o["has_audio"] = true;
  return o;
}

Value clip(int n) {
  Array variants;
  for (int v = 0; v < 3; ++v) {
    Object variant;
    variant["id"] = "tv_" + std::to_string(n) + "_" + std::to_string(v);
    variant["name"] = "Variant \xc3\xa9 " + std::to_string(v);
    variant["layers"] = Array{text_layer(n * 10 + v), text_layer(n * 10 + v + 1)};
    variants.emplace_back(std::move(variant));
  }
  const std::string name = "clip_" + std::to_string(n) + ".mp4";
  Object o;
  o["id"] = "clip_1765870000000_" + std::to_string(n);
  o["path"] = "/home/ana/Videos/ads/" + name;
  o["display_name"] = name;
  o["trim_start_secs"] = 0.4 + n % 3;
  o["trim_end_secs"] = nullptr;
  o["thumbnail"] = "/tmp/morvale_thumbnails/" + std::to_string(n) + ".jpg";
  o["info"] = clip_info(n);
  o["text_variants"] = std::move(variants);
  return o;
}

Value settings() {
  Object o;
  o["output_dir"] = "/home/ana/out";
  o["target_width"] = 1080;
  o["target_height"] = 1920;
  o["naming_pattern"] = "{index}_{sections}";
  return o;
}

std::string project_document(std::size_t target_bytes) {
  Array sections;
  std::size_t estimate = 0;
  for (int s = 0; estimate < target_bytes; ++s) {
    Array clips;
    for (int c = 0; c < 50; ++c) clips.push_back(clip(s * 50 + c));
    Object section;
    section["id"] = "section_" + std::to_string(s);
    section["name"] = "Hook " + std::to_string(s);
    section["clips"] = std::move(clips);
    section["text_variants"] = Array{};
    estimate += morvale::json::to_pretty(section).size();
    sections.emplace_back(std::move(section));
  }
  Object doc;
  doc["name"] = "Spring campaign";
  doc["sections"] = std::move(sections);
  doc["settings"] = settings();
  return morvale::json::to_pretty(doc);
}

// A notifications reply of about the same size: what the record reader from text consumes.
std::string reply_document(std::size_t target_bytes) {
  std::string out = "{\"notifications\":[";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += morvale::app_notification_to_json(
        {"n" + std::to_string(i), "Version 0." + std::to_string(i % 40) + " is out",
         "Faster renders, \"smarter\" overlays and a new\nexport dialog.",
         i % 3 ? "info" : "update", i % 7 ? "banner" : "modal", "Download",
         "https://example.com/dl?i=" + std::to_string(i),
         "2026-0" + std::to_string(1 + i % 9) + "-15"});
  }
  return out + "]}";
}

// Times one call of f; what f returns is destroyed after the clock stops, so freeing one
// run's tree is not charged to the next.
template <class F>
double seconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  auto kept = f();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Runs ours and theirs alternately so that a busy machine slows both alike; keeps the best of
// each and prints both rates over the same byte count.
template <class Ours, class Theirs>
void compare(const char* what, std::size_t bytes, int runs, Ours&& ours, Theirs&& theirs) {
  double best_ours = 1e300, best_theirs = 1e300;
  for (int i = 0; i < runs; ++i) {
    best_ours = std::min(best_ours, seconds(ours));
    best_theirs = std::min(best_theirs, seconds(theirs));
  }
  std::printf("%-30s %9.1f MB/s %9.1f MB/s %7.2fx\n", what, bytes / 1e6 / best_ours,
              bytes / 1e6 / best_theirs, best_theirs / best_ours);
}

Value parse_or_die(const std::string& bytes) {
  auto r = morvale::json::parse(bytes);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::abort();
  }
  return std::move(*r);
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int runs = 7;
  const std::string pretty = project_document(static_cast<std::size_t>(megabytes * 1e6));
  const Value parsed = parse_or_die(pretty);
  const std::string compact = morvale::json::to_compact(parsed);
  std::printf("project document: %.1f MB pretty, %.1f MB compact; best of %d alternating runs\n",
              pretty.size() / 1e6, compact.size() / 1e6, runs);
#ifdef MORVALE_BENCH_NLOHMANN
  std::printf("%-30s %14s %14s %8s\n", "", "morvale", "nlohmann", "ratio");
  compare(
      "read pretty text", pretty.size(), runs, [&] { return parse_or_die(pretty); },
      [&] { return nlohmann::json::parse(pretty); });
  compare(
      "read compact text", compact.size(), runs, [&] { return parse_or_die(compact); },
      [&] { return nlohmann::json::parse(compact); });
  const nlohmann::json theirs = nlohmann::json::parse(pretty);
  compare(
      "write compact (output bytes)", compact.size(), runs,
      [&] { return morvale::json::to_compact(parsed); }, [&] { return theirs.dump(); });
  const std::string reply = reply_document(pretty.size());
  compare(
      "read reply into records", reply.size(), runs,
      [&] {
        auto r = morvale::notifications_reply_from_json(reply);
        if (!r) std::abort();
        return std::move(r->notifications);
      },
      [&] { return nlohmann::json::parse(reply); });
  std::printf("both writers give the same compact bytes: %s\n",
              theirs.dump() == compact ? "yes" : "no");
#else
  std::printf("nlohmann-json not found (nlohmann-json3-dev); only our own rates follow\n");
  compare(
      "read pretty text", pretty.size(), runs, [&] { return parse_or_die(pretty); },
      [] { return 0; });
  compare(
      "write compact (output bytes)", compact.size(), runs,
      [&] { return morvale::json::to_compact(parsed); }, [] { return 0; });
#endif
  return 0;
}
