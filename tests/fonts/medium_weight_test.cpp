// Families with more weights than Regular and Bold: the copies in the overlay work folder answer
// to their typographic family as a legacy family too, so the burn-in draws such a weight (Medium)
// from its own face, as the page's preview does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "commands/fonts.hpp"
#include "ffmpeg/font_alias.hpp"
#include "ffmpeg/overlay.hpp"
#include "platform/file_io.hpp"
#include "platform/font_file.hpp"
#include "support/burn_in.hpp"
#include "support/crafted_fonts.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using testing::FaceSpec;

struct FaceNames {
  std::vector<std::string> legacy_families;  // Windows name ID 1, in table order
  std::uint16_t weight = 0;
};

std::vector<FaceNames> faces_of(const std::string& bytes, long faces) {
  auto library = platform::FontLibrary::create();
  if (!library) throw std::runtime_error(library.error());
  std::vector<FaceNames> out;
  for (long i = 0; i < faces; ++i) {
    auto face = platform::FontFace::open(*library, bytes, i);
    if (!face) throw std::runtime_error(face.error());
    FaceNames names;
    for (const auto& record : face->names()) {
      if (record.platform_id != 3 || record.name_id != 1) continue;
      names.legacy_families.push_back(platform::decode_font_name(record).value_or("?"));
    }
    names.weight = face->os2() ? face->os2()->weight_class : 0;
    out.push_back(names);
  }
  return out;
}

TEST(TypographicFamilyAlias, FacesGainTheirTypographicFamilyAsALegacyFamily) {
  const struct {
    const char* name;
    std::vector<FaceSpec> faces;
    // Legacy families of each face after the alias; empty when the file needs none.
    std::vector<std::vector<std::string>> expected;
  } cases[] = {
      {"medium face of a larger family",
       {{.name = "Crafted Medium", .family16 = "Crafted", .weight = 500}},
       {{"Crafted Medium", "Crafted"}}},
      {"alias under another language when its own is taken",
       {{.records = R"([[3,1,1033,1,"Crafted Light"],[3,1,1033,16,"Crafted"],
                        [3,1,2057,1,"Crafted Light"]])"}},
       {{"Crafted Light", "Crafted Light", "Crafted"}}},
      {"alias in the typographic family's own language",
       {{.records = R"([[3,1,1031,16,"Gestaltet"],[3,1,1033,1,"Crafted Medium"]])"}},
       {{"Gestaltet", "Crafted Medium"}}},
      {"collection: only the face that needs it",
       {{.name = "Crafted Medium", .family16 = "Crafted", .weight = 500},
        {.name = "Crafted", .weight = 400}},
       {{"Crafted Medium", "Crafted"}, {"Crafted"}}},
      {"plain face", {{.name = "Crafted"}}, {}},
      {"typographic family equal to the legacy one",
       {{.name = "Crafted", .family16 = "Crafted"}},
       {}},
      {"typographic family on the Macintosh platform only",
       {{.records = R"([[1,0,0,16,"Crafted"],[3,1,1033,1,"Crafted Medium"]])"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("morvale-alias");
    testing::craft_fonts(dir.path(), {{"face.ttf", c.faces}});
    auto bytes = platform::read_file(dir / "face.ttf");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto aliased = with_typographic_family_alias(*bytes);
    if (c.expected.empty()) {
      EXPECT_FALSE(aliased.has_value());
      continue;
    }
    ASSERT_TRUE(aliased.has_value());
    const long count = static_cast<long>(c.faces.size());
    std::vector<FaceNames> before = faces_of(*bytes, count);
    std::vector<FaceNames> after = faces_of(*aliased, count);
    for (long i = 0; i < count; ++i) {
      SCOPED_TRACE("face " + std::to_string(i));
      EXPECT_THAT(after[i].legacy_families, ElementsAreArray(c.expected[i]));
      EXPECT_EQ(after[i].weight, before[i].weight);  // the other tables are read as before
    }
  }
}

TEST(TypographicFamilyAlias, BytesThatAreNoFontAreLeftAlone) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "this is not a font at all"},
      {"collection header claiming faces it lacks",
       std::string("ttcf\0\1\0\0\xff\xff\xff\xff", 12)},
      {"font header claiming tables it lacks", std::string("\0\1\0\0\xff\xff\0\0\0\0\0\0", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(with_typographic_family_alias(c.bytes).has_value());
  }
}

// An installed family whose Medium face, like the shipped ones, names its legacy family
// "<family> Medium": the scan groups it under the typographic family, the layer names that
// family, and the burn-in draws each weight from its own face. The faces' one glyph is a box
// whose width grows with the weight, so the ink tells the faces apart.
TEST(TypographicFamilyAlias, AnInstalledMediumFaceIsDrawnAtWeightFiveHundred) {
  testing::TempDir installed("morvale-installed");
  testing::craft_fonts(
      installed.path(),
      {{"Crafted-Regular.ttf", {{.name = "Crafted", .weight = 400, .stem = 100}}},
       {"Crafted-Medium.ttf",
        {{.name = "Crafted Medium", .family16 = "Crafted", .weight = 500, .stem = 200}}},
       {"Crafted-Bold.ttf",
        {{.name = "Crafted", .weight = 700, .fs_selection = 0x20, .stem = 300}}}});
  std::vector<SystemFontFamily> families = scan_font_folders({installed.path()});
  ASSERT_EQ(families.size(), 1u);
  const SystemFontFamily& crafted = families.front();
  EXPECT_EQ(crafted.ass_family, "Crafted");
  EXPECT_THAT(crafted.weights, ElementsAreArray({400, 500, 700}));

  auto work =
      prepare_overlay_dir(fs::path(MORVALE_OUTPUT_DIR) / "fonts",
                          std::vector<fs::path>(crafted.files.begin(), crafted.files.end()));
  ASSERT_TRUE(work.ok()) << work.error();
  struct RemoveWhenDone {
    fs::path path;
    ~RemoveWhenDone() { fs::remove_all(path); }
  } remove_work{*work};
  long long ink_of[3] = {};
  const std::uint32_t weights[3] = {400, 500, 700};
  for (int i = 0; i < 3; ++i) {
    TextLayer layer;
    layer.text = "AAAA";
    layer.font = OverlayFont::system;
    layer.system_font = crafted;
    layer.weight = weights[i];
    layer.size = 300;
    layer.x = 50;
    layer.y = 50;
    layer.color = "#ffffff";
    auto script = write_overlay_script(*work, "pick", {layer}, 320, 180);
    ASSERT_TRUE(script.ok()) << script.error();
    ink_of[i] = testing::ink(testing::burn_in_frame(*work, *script, 320, 180));
  }
  EXPECT_GT(ink_of[0], 0);
  EXPECT_LT(ink_of[0], ink_of[1]) << "400 against 500";
  EXPECT_LT(ink_of[1], ink_of[2]) << "500 against 700";
}

}  // namespace
}  // namespace morvale
