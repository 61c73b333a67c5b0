// The back-end's half of the page/back-end contract. The fixtures under fixtures/ are what the
// page's own stores send (written by ui/src/stores/backend-fixtures.test.ts); here they are read
// with the back-end's readers and run for real: the generation config is rendered from tiny clips,
// the project document is saved and loaded back, and the page's planned records become a CSV.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "commands/generate/generate.hpp"
#include "commands/project.hpp"
#include "model/json.hpp"
#include "model/records.hpp"
#include "support/fixtures.hpp"
#include "support/media_checks.hpp"
#include "support/render_limit.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// From the source folder, not __FILE__: a compiler cache may make that path relative.
const fs::path fixtures_dir = fs::path(MORVALE_SOURCE_DIR) / "tests" / "contract" / "fixtures";

// The fixture's text with its folder placeholders replaced by real folders.
std::string fixture_text(std::string_view name, const fs::path& clips, const fs::path& out) {
  std::string text = testing::read_file(fixtures_dir / name);
  const std::pair<std::string, std::string> swaps[] = {{"@CLIPS@", clips.string()},
                                                       {"@OUT@", out.string()}};
  for (const auto& [from, to] : swaps) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  if (!v) throw std::runtime_error("fixture does not parse: " + v.error());
  return std::move(v).value();
}

class PageFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(clips_);
    fs::create_directories(out_);
  }
  // The clips, music and poster the fixture names, at the sizes the page was told by its probes.
  void make_media() {
    testing::make_clip(clips_ / "hook-a.mp4", {.width = 320, .height = 180, .duration_secs = 1});
    testing::make_clip(clips_ / "hook b (v2).mov",
                       {.width = 240, .height = 180, .duration_secs = 1});
    testing::make_clip(clips_ / "cta.mp4", {.width = 320, .height = 180, .duration_secs = 1.5});
    testing::make_clip(clips_ / "music.m4a", {.video = false, .duration_secs = 3});
    testing::make_image(clips_ / "poster.jpg", 64, 36);
  }
  std::string text(std::string_view name) const { return fixture_text(name, clips_, out_); }

  TempDir dir_;
  fs::path clips_ = dir_.path() / "clips";
  fs::path out_ = dir_.path() / "out";
};

TEST_F(PageFixtureTest, GenerateConfigReadsEveryFieldThePageSets) {
  const json::Value args = parsed(text("generate_combinations.args.json"));
  ASSERT_TRUE(args.is_object());
  const json::Value* value = args.find("config");
  ASSERT_NE(value, nullptr);
  auto config = generate_config_from_json(*value);
  ASSERT_TRUE(config.ok()) << config.error();

  EXPECT_EQ(config->output_dir, out_.string());
  EXPECT_EQ(config->naming_pattern, "{sections}.mp4");
  EXPECT_EQ(config->target_width, 320u);
  EXPECT_EQ(config->target_height, 180u);
  EXPECT_EQ(config->scale_mode, ScaleMode::cover);
  EXPECT_EQ(config->thumbnail_path, (clips_ / "poster.jpg").string());
  ASSERT_TRUE(config->audio_settings.has_value());
  EXPECT_EQ(config->audio_settings->music_path, (clips_ / "music.m4a").string());
  EXPECT_EQ(config->audio_settings->music_volume, 40u);
  EXPECT_EQ(config->audio_settings->original_volume, 70u);
  EXPECT_TRUE(config->audio_settings->fade_out);
  EXPECT_EQ(config->audio_settings->music_behavior, MusicBehavior::play_once);

  ASSERT_EQ(config->sections.size(), 2u);
  const Section& hook = config->sections[0];
  EXPECT_EQ(hook.name, "Hook");
  ASSERT_EQ(hook.clips.size(), 2u);
  EXPECT_EQ(hook.clips[1].display_name, "hook b (v2).mov");
  EXPECT_FALSE(hook.clips[0].trim_start_secs.has_value());
  ASSERT_EQ(hook.clips[0].text_variants.size(), 2u);
  const TextVariant& first = hook.clips[0].text_variants[0];
  ASSERT_EQ(first.layers.size(), 2u);
  EXPECT_EQ(first.layers[0].text, "Big Sale!\nToday only");
  EXPECT_EQ(first.layers[0].font, OverlayFont::serif);
  EXPECT_TRUE(first.layers[0].box);
  EXPECT_EQ(first.layers[1].weight, 500u);
  const TextLayer& offer = hook.clips[0].text_variants[1].layers[0];
  EXPECT_EQ(offer.text, "Offer \u00abB\u00bb \u2014 50 %");
  EXPECT_EQ(offer.font, OverlayFont::mono);
  EXPECT_EQ(offer.align, OverlayAlign::left);
  EXPECT_DOUBLE_EQ(offer.x, 12.5);
  EXPECT_DOUBLE_EQ(offer.rotation, -4);
  EXPECT_DOUBLE_EQ(offer.tracking, 1.5);
  EXPECT_DOUBLE_EQ(offer.opacity, 85);
  EXPECT_FALSE(offer.system_font.has_value());

  const Section& cta = config->sections[1];
  ASSERT_EQ(cta.clips.size(), 1u);
  EXPECT_EQ(cta.clips[0].trim_start_secs, 0.25);
  EXPECT_EQ(cta.clips[0].trim_end_secs, 1.25);
  ASSERT_EQ(cta.text_variants.size(), 1u);
  EXPECT_EQ(cta.text_variants[0].name, "Shop now");
}

// Each record of the page's plan, by file name.
std::map<std::string, CombinationRecord> planned_by_name(const std::string& text) {
  auto planned = combination_records_from_json(parsed(text));
  if (!planned) throw std::runtime_error("planned records do not read: " + planned.error());
  std::map<std::string, CombinationRecord> by_name;
  for (auto& r : *planned) by_name.emplace(r.filename, r);
  return by_name;
}

TEST_F(PageFixtureTest, GenerateConfigRendersIntoTheFilesThePagePlanned) {
  make_media();
  auto config =
      generate_config_from_json(*parsed(text("generate_combinations.args.json")).find("config"));
  ASSERT_TRUE(config.ok()) << config.error();
  AppState state{"ffmpeg", "ffprobe"};
  // The program's own resource folder (its shipped overlay fonts).
  testing::TestApp app({.resources = fs::path(MORVALE_OUTPUT_DIR)});

  auto result = testing::within_render_limit(
      "the page's generation config",
      [&] { return generate_combinations(app, state, std::move(*config)); },
      state.cancel_flag.get());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->errors, std::vector<std::string>{});
  EXPECT_EQ(result->failed_count, 0u);
  EXPECT_EQ(result->total_generated, 3u);
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(result->output_dir, out_.string());

  // The back-end names the files exactly as the page's manifest plan does, with the same pairs.
  const auto planned = planned_by_name(text("planned_records.json"));
  ASSERT_EQ(planned.size(), 3u);
  ASSERT_EQ(result->records.size(), 3u);
  for (const auto& record : result->records) {
    SCOPED_TRACE(record.filename);
    auto plan = planned.find(record.filename);
    ASSERT_NE(plan, planned.end());
    EXPECT_EQ(record.filepath, plan->second.filepath);
    EXPECT_EQ(record.sections, plan->second.sections);
    ASSERT_TRUE(record.total_duration_sec.has_value());
    // One second of a hook clip and the trimmed second of the CTA clip.
    EXPECT_NEAR(*record.total_duration_sec, 2.0, 0.15);

    const auto video = testing::stream_entries(record.filepath, "v:0");
    EXPECT_EQ(video.at("width"), "320");
    EXPECT_EQ(video.at("height"), "180");
    EXPECT_EQ(testing::stream_count(record.filepath, "audio"), 1);
    // The poster rides along as a second, attached picture stream.
    EXPECT_EQ(testing::stream_count(record.filepath, "video"), 2);
  }

  // The two events carry the fields the page's generation hook reads.
  const auto events = app.events();
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "generation-progress");
    const json::Value p = parsed(events[i].payload);
    EXPECT_TRUE(p.find("current")->is_integer());
    EXPECT_EQ(p.find("total")->as_unsigned(), 3u);
    EXPECT_TRUE(p.find("current_file")->is_string());
  }
  EXPECT_EQ(events.back().name, "generation-complete");
  EXPECT_EQ(events.back().payload, generate_result_to_json(*result));
}

TEST_F(PageFixtureTest, ProjectDocumentSavesSortedAndLoadsBackUnchanged) {
  const json::Value args = parsed(text("save_project.args.json"));
  const json::Value* project = args.find("project");
  ASSERT_NE(project, nullptr);
  const std::string* path = &args.find("path")->as_string();
  EXPECT_EQ(*path, (out_ / "Spring Launch.vcproj").string());

  ASSERT_TRUE(save_project(*path, *project).ok());
  const std::string saved = testing::read_file(*path);
  EXPECT_EQ(saved, json::to_pretty(*project));
  EXPECT_EQ(saved.rfind("{\n  \"name\": \"Spring Launch\",\n  \"sections\": [\n", 0), 0u)
      << saved.substr(0, 80);

  auto loaded = load_project(*path);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, *project);
  // The answer the page receives reads back to the same value (numbers keep their kind).
  EXPECT_EQ(parsed(json::to_compact(*loaded)), *project);
}

TEST_F(PageFixtureTest, PlannedRecordsExportAsAManifest) {
  auto records = combination_records_from_json(parsed(text("planned_records.json")));
  ASSERT_TRUE(records.ok()) << records.error();
  const fs::path csv = out_ / "Spring Launch_manifest.csv";
  ASSERT_TRUE(export_csv(*records, csv.string()).ok());

  const std::string manifest = testing::read_file(csv);
  const std::string header =
      "filename,filepath,Hook_clip,Hook_path,Hook_variant,Hook_section_variant,"
      "CTA_clip,CTA_path,CTA_variant,CTA_section_variant,total_duration_sec,generated_at,notes\n";
  EXPECT_EQ(manifest.substr(0, header.size()), header);
  const std::string first = "Hook-hook-a-Variant1_CTA-cta-Shopnow.mp4," +
                            (out_ / "Hook-hook-a-Variant1_CTA-cta-Shopnow.mp4").string() +
                            ",hook-a.mp4," + (clips_ / "hook-a.mp4").string() +
                            ",Variant 1,,cta.mp4," + (clips_ / "cta.mp4").string() +
                            ",,Shop now,,,\n";
  EXPECT_EQ(manifest.substr(header.size(), first.size()), first);
  EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 4);
}

}  // namespace
}  // namespace morvale
