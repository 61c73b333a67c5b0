/*
 * Serializes a list of font file specs into one JSON document in a scratch folder and runs the
 * repository's craft_fonts.py on it to write the fonts. face_json writes one object per face and
 * includes family16, records and os2_bytes only when they are set. craft_fonts groups the faces
 * under each file and resolves each file path under root. The scratch folder and its spec.json are
 * removed when craft_fonts returns.
 */
#include "support/crafted_fonts.hpp"

#include <stdexcept>

#include "model/json.hpp"
#include "model/numbers.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {
namespace {

std::string quoted(const std::string& text) {
  return json::string_literal(text);
}

std::string face_json(const FaceSpec& f) {
  std::string out = "{\"name\":" + quoted(f.name);
  if (f.family16) out += ",\"family16\":" + quoted(*f.family16);
  // records is spliced in verbatim, so the caller must supply it as ready JSON text.
  if (!f.records.empty()) out += ",\"records\":" + f.records;
  out += ",\"upem\":" + std::to_string(f.upem) + ",\"os2\":" + (f.os2 ? "true" : "false");
  if (f.os2_bytes) out += ",\"os2_bytes\":" + std::to_string(*f.os2_bytes);
  out += ",\"weight\":" + std::to_string(f.weight) +
         ",\"fs_selection\":" + std::to_string(f.fs_selection) +
         ",\"win_ascent\":" + std::to_string(f.win_ascent) +
         ",\"win_descent\":" + std::to_string(f.win_descent) +
         ",\"hhea_ascent\":" + std::to_string(f.hhea_ascent) +
         ",\"hhea_descent\":" + std::to_string(f.hhea_descent) +
         ",\"post\":" + (f.post ? "true" : "false") +
         ",\"italic_angle\":" + numbers::json_double(f.italic_angle) +
         ",\"stem\":" + std::to_string(f.stem) + "}";
  return out;
}

}  // namespace

void craft_fonts(const std::filesystem::path& root, const std::vector<FontFileSpec>& files) {
  std::string spec = "{\"files\":[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    if (i) spec += ",";
    spec += "{\"path\":" + quoted((root / file.path).string()) + ",\"faces\":[";
    for (std::size_t k = 0; k < file.faces.size(); ++k)
      spec += (k ? "," : "") + face_json(file.faces[k]);
    spec += "]";
    // size is written only when set, after the file's faces.
    if (file.size) spec += ",\"size\":" + std::to_string(*file.size);
    spec += "}";
  }
  spec += "]}";
  TempDir scratch("morvale-font-spec");
  write_file(scratch / "spec.json", spec);
  // Debian's interpreter, where python3-fonttools is installed (a PATH python may lack it).
  auto run = platform::run_to_completion({"/usr/bin/python3",
                                          MORVALE_SOURCE_DIR "/tests/fonts/craft_fonts.py",
                                          (scratch / "spec.json").string()});
  if (!run.ok()) throw std::runtime_error("craft_fonts.py did not start: " + run.error());
  // Only the exit status is checked. Unlike the burn-in, error output from a successful run is
  // tolerated.
  if (!run->status.success()) throw std::runtime_error("craft_fonts.py failed:\n" + run->err);
}

}  // namespace morvale::testing
