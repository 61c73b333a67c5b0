// The installed-font scan over crafted font files: the face rules, the grouping into families,
// the walk, the size limit, and the machine's real fonts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

// The fixture tables name only the fields that differ from a plain face; GCC 12 warns about
// every field a designated initializer leaves to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "commands/fonts.hpp"
#include "support/crafted_fonts.hpp"
#include "support/fixtures.hpp"

namespace morvale {

// Lets gtest print a SystemFontFamily in failure messages from ElementsAre. Fields are printed in
// constructor order: family, ass_family, files, weights, scale.
void PrintTo(const SystemFontFamily& f, std::ostream* os) {
  *os << "{" << f.family << " | " << f.ass_family << " | files:";
  for (const auto& file : f.files) *os << " " << file;
  *os << " | weights:";
  for (auto w : f.weights) *os << " " << w;
  *os << " | scale " << f.scale << "}";
}

namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FaceSpec;
using testing::FontFileSpec;
using ::testing::IsEmpty;

// Each test crafts its fonts into a fresh temp folder. at() builds the absolute path strings that
// the scan reports in SystemFontFamily::files.
class FontScan : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return (dir_ / relative).string(); }
  testing::TempDir dir_{"morvale-fonts"};
};

TEST_F(FontScan, FaceRulesDecideWhichFacesCountAndHowTheyAreNamed) {
  // Each file tests one face rule. Mac-only records, encoding 10, names starting with a dot (in ID
  // 1 or ID 16), blank names (U+3000, space, tab), upem 0, and Over Three ((2001 + 1000) / 1000 =
  // 3.001, above 3) yield no family. A blank ID 16 falls back to ID 1, and an undecodable record
  // gives way to the next one.
  testing::craft_fonts(
      dir_.path(),
      {
          {"plain.ttf", {{.name = "Plain"}}},
          {"spaces16.ttf", {{.name = "Spaced Name", .family16 = "   "}}},
          {"typo.ttf", {{.name = "Typo Sub Bold", .family16 = "Typo", .weight = 700}}},
          {"mac.ttf", {{.records = R"([[1,0,0,1,"Mac Only"],[1,0,0,16,"Mac Only"]])"}}},
          {"ucs4.ttf", {{.records = R"([[3,10,1033,1,"Full Repertoire"]])"}}},
          {"unicode.ttf",
           {{.records = R"([[0,3,0,1,"Unicode Platform"],[3,1,1033,1,"Windows Platform"]])"}}},
          {"badutf16.ttf",
           {{.records = R"([[3,1,1033,1,{"hex":"d800"}],[3,1,1036,1,"Second Record"]])"}}},
          {"dotname.ttf", {{.name = ".Hidden"}}},
          {"dotfamily.ttf", {{.name = "Visible Dot", .family16 = ".Dot Family"}}},
          {"blank.ttf", {{.name = "\u3000 \t"}}},
          {"half.ttf", {{.name = "Half", .win_ascent = 300, .win_descent = 200}}},
          {"three.ttf", {{.name = "Three", .win_ascent = 2000, .win_descent = 1000}}},
          {"over.ttf", {{.name = "Over Three", .win_ascent = 2001, .win_descent = 1000}}},
          {"em2288.ttf",
           {{.name = "Em 2288", .upem = 2048, .win_ascent = 1800, .win_descent = 488}}},
          {"em2176.ttf",
           {{.name = "Em 2176", .upem = 2048, .win_ascent = 1700, .win_descent = 476}}},
          {"upem0.ttf", {{.name = "Zero Em", .upem = 0}}},
          {"noos2.ttf",
           {{.name = "No OS2", .os2 = false, .hhea_ascent = 900, .hhea_descent = -300}}},
          {"noos2italic.ttf", {{.name = "No OS2 Slanted", .os2 = false, .italic_angle = -12}}},
          {"nopost.ttf", {{.name = "No Post", .os2 = false, .post = false}}},
          {"shortos2.ttf",
           {{.name = "Short OS2",
             .os2_bytes = 76,
             .weight = 500,
             .win_ascent = 1100,
             .win_descent = 200,
             .hhea_ascent = 900,
             .hhea_descent = -300}}},
          {"italicbit.ttf", {{.name = "Italic Bit", .fs_selection = 1}}},
          {"lower.ttf", {{.name = "case family"}}},
          {"upper.ttf", {{.name = "Case Family"}}},
      });
  // The result is sorted by byte order: "Case Family" comes first and "case family" comes last, so
  // two names differing only in case stay two families.
  auto families = scan_font_folders({dir_.path()});
  // Scale is (usWinAscent + usWinDescent) / upem, rounded to three decimals. For example, 2288 /
  // 2048 = 1.1171875 gives 1.117, and 2176 / 2048 = 1.0625 gives 1.063. Without OS/2, hhea is
  // used: (900 + 300) / 1000 = 1.2. An italic face, marked by fsSelection bit 0 or by a nonzero
  // post italic angle, adds no weight. An ID 16 name sets family, while ID 1 stays as ass_family.
  EXPECT_THAT(
      families,
      ElementsAre(
          SystemFontFamily{"Case Family", "Case Family", {at("upper.ttf")}, {400}, 1.0},
          SystemFontFamily{"Em 2176", "Em 2176", {at("em2176.ttf")}, {400}, 1.063},
          SystemFontFamily{"Em 2288", "Em 2288", {at("em2288.ttf")}, {400}, 1.117},
          SystemFontFamily{"Half", "Half", {at("half.ttf")}, {400}, 0.5},
          SystemFontFamily{"Italic Bit", "Italic Bit", {at("italicbit.ttf")}, {}, 1.0},
          SystemFontFamily{"No OS2", "No OS2", {at("noos2.ttf")}, {400}, 1.2},
          SystemFontFamily{"No OS2 Slanted", "No OS2 Slanted", {at("noos2italic.ttf")}, {}, 1.0},
          SystemFontFamily{"No Post", "No Post", {at("nopost.ttf")}, {400}, 1.0},
          SystemFontFamily{"Plain", "Plain", {at("plain.ttf")}, {400}, 1.0},
          SystemFontFamily{"Second Record", "Second Record", {at("badutf16.ttf")}, {400}, 1.0},
          // A short OS/2 table reads the fields it lacks (here usWinDescent) as 0.
          SystemFontFamily{"Short OS2", "Short OS2", {at("shortos2.ttf")}, {500}, 1.1},
          SystemFontFamily{"Spaced Name", "Spaced Name", {at("spaces16.ttf")}, {400}, 1.0},
          SystemFontFamily{"Three", "Three", {at("three.ttf")}, {400}, 3.0},
          SystemFontFamily{"Typo", "Typo Sub Bold", {at("typo.ttf")}, {700}, 1.0},
          SystemFontFamily{"Unicode Platform", "Unicode Platform", {at("unicode.ttf")}, {400}, 1.0},
          SystemFontFamily{"case family", "case family", {at("lower.ttf")}, {400}, 1.0}));
}

// Faces group by family name. Files are listed in path order, weights come only from upright
// faces, and the representative gives ass_family and scale. Tie: Medium (900 + 200) / 1000 = 1.1.
// Slant: Light Italic, 300 being closer to 400 than 700, with (1200 + 200) / 1000 = 1.4. The Slant
// b face is italic only through its angle of -10.
TEST_F(FontScan, FacesGroupIntoFamiliesWithTheirRepresentative) {
  testing::craft_fonts(
      dir_.path(),
      {
          // Upright 400 and 700 and an italic 400: the upright 400 face represents the family.
          {"duo/regular.ttf", {{.name = "Duo"}}},
          {"duo/bold.ttf",
           {{.name = "Duo Bold",
             .family16 = "Duo",
             .weight = 700,
             .win_ascent = 900,
             .win_descent = 300}}},
          {"duo/italic.ttf",
           {{.name = "Duo Italic", .family16 = "Duo", .fs_selection = 1, .win_ascent = 1000}}},
          // 300 and 500 tie at 100 from 400: the face met first (lower path) stays.
          {"tie/a.ttf",
           {{.name = "Tie Medium", .family16 = "Tie", .weight = 500, .win_ascent = 900}}},
          {"tie/b.ttf", {{.name = "Tie Light", .family16 = "Tie", .weight = 300}}},
          // All italic: no weights; the italic face closest to 400 represents the family.
          {"slant/a.ttf",
           {{.name = "Slant Bold Italic", .family16 = "Slant", .weight = 700, .fs_selection = 1}}},
          {"slant/b.ttf",
           {{.name = "Slant Light Italic",
             .family16 = "Slant",
             .weight = 300,
             .win_ascent = 1200,
             .italic_angle = -10}}},
          // Three faces of one collection in two families; the file is listed in both.
          {"coll.ttc",
           {{.name = "Coll A Regular", .family16 = "Coll A"},
            {.name = "Coll B", .weight = 500},
            {.name = "Coll A Bold", .family16 = "Coll A", .weight = 700}}},
      });
  EXPECT_THAT(
      scan_font_folders({dir_.path()}),
      ElementsAre(
          SystemFontFamily{"Coll A", "Coll A Regular", {at("coll.ttc")}, {400, 700}, 1.0},
          SystemFontFamily{"Coll B", "Coll B", {at("coll.ttc")}, {500}, 1.0},
          SystemFontFamily{"Duo",
                           "Duo",
                           {at("duo/bold.ttf"), at("duo/italic.ttf"), at("duo/regular.ttf")},
                           {400, 700},
                           1.0},
          SystemFontFamily{
              "Slant", "Slant Light Italic", {at("slant/a.ttf"), at("slant/b.ttf")}, {}, 1.4},
          SystemFontFamily{
              "Tie", "Tie Medium", {at("tie/a.ttf"), at("tie/b.ttf")}, {300, 500}, 1.1}));
}

// The walk matches .ttf, .otf and .ttc in any letter case. It skips other extensions and a file
// named just ".ttf", and it goes three folders deep: a/b/c/three.ttf is found, a/b/c/d/four.ttf is
// not. The collection Pair.TtC yields two families from one file.
TEST_F(FontScan, WalkFindsFontExtensionsInAnyCaseThreeLevelsDown) {
  testing::craft_fonts(dir_.path(), {
                                        {"UPPER.TTF", {{.name = "Upper"}}},
                                        {"Mixed.Otf", {{.name = "Mixed"}}},
                                        {"Pair.TtC", {{.name = "Pair One"}, {.name = "Pair Two"}}},
                                        {"type1.pfb", {{.name = "Wrong Extension"}}},
                                        {"bitmap.pcf", {{.name = "Wrong Extension"}}},
                                        {".ttf", {{.name = "Dot File"}}},
                                        {"a/b/c/three.ttf", {{.name = "Three Deep"}}},
                                        {"a/b/c/d/four.ttf", {{.name = "Four Deep"}}},
                                    });
  std::vector<fs::path> found;
  scan_font_dir(dir_.path(), 0, found);
  std::sort(found.begin(), found.end());
  EXPECT_THAT(found, ElementsAre(dir_ / "Mixed.Otf", dir_ / "Pair.TtC", dir_ / "UPPER.TTF",
                                 dir_ / "a/b/c/three.ttf"));
  std::vector<std::string> families;
  for (const auto& f : scan_font_folders({dir_.path()})) families.push_back(f.family);
  EXPECT_THAT(families, ElementsAre("Mixed", "Pair One", "Pair Two", "Three Deep", "Upper"));
}

// 83,886,080 = 80 × 1,048,576 bytes. The limit is inclusive, so the file one byte larger is
// skipped. Files are extended sparsely, so the test needs little disk space.
TEST_F(FontScan, FilesOfExactlyEightyMebibytesAreReadAndLargerOnesPassedOver) {
  testing::craft_fonts(dir_.path(), {
                                        {"exact.ttf", {{.name = "Exact Size"}}, 83'886'080},
                                        {"over.ttf", {{.name = "One Byte More"}}, 83'886'081},
                                    });
  ASSERT_EQ(fs::file_size(dir_ / "exact.ttf"), 83'886'080u);
  EXPECT_THAT(
      scan_font_folders({dir_.path()}),
      ElementsAre(SystemFontFamily{"Exact Size", "Exact Size", {at("exact.ttf")}, {400}, 1.0}));
}

// The walk follows the self-link, so the cycle is cut only by the depth limit: font.ttf is found
// at depths 0 to 3 under growing loop/ prefixes.
TEST_F(FontScan, LinkCycleEndsAtTheDepthLimitAndRepeatedFoldersCountOnce) {
  testing::craft_fonts(dir_.path(), {{"font.ttf", {{.name = "Looped"}}}});
  fs::create_directory_symlink(dir_.path(), dir_ / "loop");
  std::vector<fs::path> found;
  scan_font_dir(dir_.path(), 0, found);
  std::sort(found.begin(), found.end());
  EXPECT_THAT(found, ElementsAre(dir_ / "font.ttf", dir_ / "loop/font.ttf",
                                 dir_ / "loop/loop/font.ttf", dir_ / "loop/loop/loop/font.ttf"));
  // The same folder twice, once spelled with a doubled separator: every path once.
  auto families = scan_font_folders({dir_.path(), fs::path(dir_.path().string() + "//")});
  ASSERT_EQ(families.size(), 1u);
  EXPECT_THAT(families[0].files,
              ElementsAre(at("font.ttf"), at("loop/font.ttf"), at("loop/loop/font.ttf"),
                          at("loop/loop/loop/font.ttf")));
}

// Text in place of a font, an empty file, a collection header with no faces, a dangling link and a
// missing root all give an empty list rather than an error.
TEST_F(FontScan, UnreadableFoldersAndDamagedFilesAreSkippedWithoutError) {
  testing::write_file(dir_ / "garbage.ttf", "not a font at all");
  testing::write_file(dir_ / "empty.otf", "");
  // A collection header that claims four billion faces but holds none.
  testing::write_file(dir_ / "huge.ttc", std::string("ttcf\0\1\0\0\xff\xff\xff\xff", 12));
  fs::create_symlink(dir_ / "nowhere.ttf", dir_ / "dangling.ttf");
  EXPECT_THAT(scan_font_folders({dir_.path(), dir_ / "missing-folder"}), IsEmpty());
}

// font_family_entries sorts weights ascending, e.g. {700, 300, 400} becomes {300, 400, 700}. It
// rounds the scale to three decimals, half away from zero: 1.0625 → 1.063, 2288/2048 = 1.1171875 →
// 1.117, 0.5004 → 0.5. Each group's fourth field becomes ass_family.
TEST(FontFamilyEntries, SortsWeightsAndRoundsTheScaleHalfAwayFromZero) {
  std::vector<FontFamilyGroup> groups = {
      {"A", {"/a.ttf"}, {700, 300, 400}, "A Regular", 0, 1.0625},
      {"B", {"/b.ttf", "/c.ttf"}, {}, "B Italic", 1000, 2288.0 / 2048},
      {"C", {"/d.ttf"}, {500}, "C Medium", 100, 0.5004},
  };
  EXPECT_THAT(font_family_entries(groups),
              ElementsAre(SystemFontFamily{"A", "A Regular", {"/a.ttf"}, {300, 400, 700}, 1.063},
                          SystemFontFamily{"B", "B Italic", {"/b.ttf", "/c.ttf"}, {}, 1.117},
                          SystemFontFamily{"C", "C Medium", {"/d.ttf"}, {500}, 0.5}));
}

// Depends on the machine having the DejaVu families installed under
// /usr/share/fonts/truetype/dejavu, each with at least 400 and 700 weights and a scale from 1.0 to
// 1.3.
TEST(InstalledFonts, RealDejaVuFamiliesHavePlausibleWeightsAndScales) {
  auto families = scan_system_fonts();
  for (const char* name : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
    auto it = std::find_if(families.begin(), families.end(),
                           [&](const auto& f) { return f.family == name; });
    ASSERT_NE(it, families.end()) << name;
    EXPECT_EQ(it->ass_family, name);
    EXPECT_THAT(it->weights, ::testing::IsSupersetOf({std::uint16_t{400}, std::uint16_t{700}}))
        << name;
    EXPECT_GE(it->scale, 1.0) << name;
    EXPECT_LE(it->scale, 1.3) << name;
    for (const auto& file : it->files) EXPECT_TRUE(fs::exists(file)) << file;
  }
  auto sans = std::find_if(families.begin(), families.end(),
                           [](const auto& f) { return f.family == "DejaVu Sans"; });
  EXPECT_THAT(sans->files, ::testing::Contains("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  EXPECT_THAT(sans->files,
              ::testing::Contains("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
}

// list_system_fonts must match a direct scan_system_fonts and return the same list on its second
// call.
TEST(InstalledFonts, TheCommandScansOnceAndAnswersTheSameList) {
  auto first = list_system_fonts();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, scan_system_fonts());
  auto second = list_system_fonts();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
}

// A scanner that throws turns into the error "Font scan failed: " followed by the exception's
// message, and nothing is stored, so the next call scans again. After one success, later calls
// return the stored list without running their scanner, which is why scans ends at 2.
TEST(FontListCell, AFailedScanStoresNothingAndTheFirstCompletedScanIsKept) {
  FontListCell cell;
  int scans = 0;
  auto failed = cell.get_or_scan([&]() -> std::vector<SystemFontFamily> {
    ++scans;
    throw std::runtime_error("disk on fire");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Font scan failed: disk on fire");
  const std::vector<SystemFontFamily> list = {{"F", "F", {"/f.ttf"}, {400}, 1.2}};
  auto filled = cell.get_or_scan([&] {
    ++scans;
    return list;
  });
  ASSERT_TRUE(filled.ok());
  EXPECT_EQ(*filled, list);
  auto kept = cell.get_or_scan([&]() -> std::vector<SystemFontFamily> {
    ++scans;
    return {};
  });
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, list);
  EXPECT_EQ(scans, 2);
}

}  // namespace
}  // namespace morvale
