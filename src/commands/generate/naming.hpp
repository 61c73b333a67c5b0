#pragma once
// Output file names of a generation run, built from the naming pattern and one combination, and
// their place inside the output folder. Pure computations; safe from any thread.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/generate/combinations.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// Keeps only ASCII letters, digits, '-' and '_'; "Variant" when nothing is left.
std::string sanitize_name(std::string_view name);

// The display name read as a file path ('/' and '\' both separate): its last component without
// the last extension; a leading dot is kept; empty when there is no last component.
std::string display_name_stem(std::string_view display_name);

// Per pick: section name, display-name stem and the sanitised chosen variant names, joined with
// "-".
std::vector<std::string> pick_name_parts(const GenerateConfig& config,
                                         const Combination& combination);

// The sanitised names of the chosen clip and section variants, pick by pick.
std::vector<std::string> variant_names(const GenerateConfig& config,
                                       const Combination& combination);

// The naming pattern with "{index}" (running index + 1, at least four digits), then "{sections}",
// then "{variant}" replaced; ".mp4" appended unless the last component of the result ends in
// the extension of a container the render writes (is_render_container: ".mp4", ".m4v", ".mov",
// ".mkv", ".avi", any letter case), so "v1.2 0001" becomes "v1.2 0001.mp4".
std::string build_output_filename(const GenerateConfig& config, const Combination& combination,
                                  std::size_t running_index);

// The longest file name (one path component) the usual file systems hold, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The name as a folder that ignores letter case sees it: each character replaced by Unicode's
// full case folding (so "Ảnh" and "ảnh", "ß" and "ss" fold alike); a byte that is not part of
// valid UTF-8 stays as it is. Folding two names that
// a folder keeps apart costs only a "_2"; missing a pair it merges would lose a render.
std::string fold_case(std::string_view name);

// Names given out within one run, so that no two combinations write onto one file, also on a
// folder that ignores letter case (a USB stick's vfat or exFAT): names are compared folded.
class RunFileNames {
 public:
  // The name itself the first time; after that (also when it differs from a name given out only
  // in letter case), the name with "_2", "_3", ... (the first still free) inserted before the
  // extension of its last component (before ".mp4"), or appended when that component has none. When
  // the last component fits kMaxFileNameBytes, its stem is cut (never inside a UTF-8 character) so
  // that it still fits with the suffix. Calls in combination order make the names deterministic.
  std::string claim(const std::string& filename);

 private:
  std::set<std::string> taken_;
};

// The file name joined onto the output folder. A name that would land outside the folder (an
// absolute name or one with a ".." component) is refused with a text naming the file, and so is a
// name holding a NUL character (the system would see the path cut short there); a plain relative
// sub-folder (from a section name holding a separator) stays.
Result<std::string> join_output_path(const std::string& output_dir, const std::string& filename);

}  // namespace morvale
