/*
 * Helpers and fixture bodies for the whole-run tests: they build small configurations, run
 * generate_combinations under the render limit, and read back what a run left. SetUp has to run
 * first, because it creates the private tmp folder, points TMPDIR at it for as long as tmpdir_
 * lives, and ships the crafted font that overlays use. Recorded events become Progress values by
 * parsing their JSON payloads.
 */
#include "generate/run_fixture.hpp"

#include <fstream>

#include "model/json.hpp"
#include "support/crafted_fonts.hpp"
#include "support/render_limit.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

// A word for /bin/sh: quoted whole, a quote inside closed, escaped and reopened.
std::string shell_word(const std::string& text) {
  std::string word = "'";
  // Each quote becomes '\'' so the word stays one argument: it's becomes 'it'\''s'.
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace

Progress progress_of(const Event& e) {
  auto v = json::parse(e.payload);
  EXPECT_TRUE(v.ok()) << e.payload;
  const auto& o = v.value();
  // The payload must carry current, total and current_file.
  return {o.find("current")->as_unsigned(), o.find("total")->as_unsigned(),
          o.find("current_file")->as_string()};
}

std::vector<Progress> progress_events(const std::vector<Event>& events) {
  std::vector<Progress> out;
  for (const auto& e : events) {
    // Other events, such as generation-complete, are skipped.
    if (e.name == "generation-progress") out.push_back(progress_of(e));
  }
  return out;
}

TextLayer layer(std::string text) {
  TextLayer l;
  l.id = "l1";
  l.text = std::move(text);
  l.size = 40;
  l.x = 50;
  l.y = 50;
  l.color = "#ffffff";
  return l;
}

Clip clip(const std::string& path, std::vector<TextVariant> variants) {
  return Clip{path, fs::path(path).filename().string(), std::nullopt, std::nullopt,
              std::move(variants)};
}

std::map<std::string, int> lines_counted(const fs::path& log) {
  std::map<std::string, int> counts;
  std::ifstream in(log);
  // A missing log gives an empty map; repeated lines add up, so two runs logging one path count 2.
  for (std::string line; std::getline(in, line);) ++counts[line];
  return counts;
}

void GenerationRunTest::SetUp() {
  fs::create_directories(tmp_);
  tmpdir_.emplace("TMPDIR", tmp_.string());
  testing::craft_fonts(dir_.path() / "resources" / "fonts",
                       {{"Crafted.ttf", {testing::FaceSpec{}}, std::nullopt}});
  state_.ffmpeg_path = "ffmpeg";
  state_.ffprobe_path = "ffprobe";
}

GenerateConfig GenerationRunTest::config(std::vector<Section> sections, std::string pattern) {
  GenerateConfig c;
  c.sections = std::move(sections);
  c.output_dir = (dir_.path() / "out").string();
  c.naming_pattern = std::move(pattern);
  c.target_width = 96;
  c.target_height = 64;
  return c;
}

Result<GenerateResult> GenerationRunTest::run(const GenerateConfig& c, AppHandle& app) {
  const std::string what =
      std::string("the run of ") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // The cancel flag lets the limit stop a run that never ends.
  return testing::within_render_limit(
      what, [&] { return generate_combinations(app, state_, c); }, state_.cancel_flag.get());
}

fs::path GenerationRunTest::stand_in(const std::string& name,
                                     const std::vector<std::string>& args) const {
  const fs::path tool = fs::path(MORVALE_SOURCE_DIR) / "tests" / "generate" / "tools" / name;
  // Without args the tool itself is used; no wrapper is written.
  if (args.empty()) return tool;
  std::string line = "exec " + shell_word(tool.string());
  for (const auto& a : args) line += " " + shell_word(a);
  // With args {"/d/release"} the script runs: exec '<tool>' '/d/release' "$@".
  return testing::write_script(dir_.path() / name, line + " \"$@\"\n");
}

std::vector<std::string> GenerationRunTest::overlay_folders_left() const {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp_)) {
    // rfind with position 0 is a starts-with test on the name.
    if (e.path().filename().string().rfind("morvale_overlays_", 0) == 0)
      left.push_back(e.path().string());
  }
  return left;
}

std::set<std::string> GenerationRunTest::files_in_output() const {
  std::set<std::string> names;
  std::error_code ec;
  // Given the error_code, a missing out folder yields an empty set instead of throwing.
  for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "out", ec)) {
    if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir_.path() / "out").string());
  }
  return names;
}

}  // namespace morvale
