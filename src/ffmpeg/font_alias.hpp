#pragma once
// Typographic family names made visible to the ASS renderer.
//
// The renderer finds a style's font by the legacy family (name ID 1) and full name (name ID 4) of
// the Windows name records only. A family with more styles than Regular, Italic, Bold and Bold
// Italic gives each extra weight a legacy family of its own ("Inter Medium", whose typographic
// family, name ID 16, is "Inter"), so a script asking for "Inter" at weight 500 sees only the
// Regular and Bold faces and draws Regular, while the page's preview draws Medium. Adding the
// typographic family as one more legacy family record lets the renderer choose such a face by
// weight; every name the face answered to before still finds it.
//
// Pure functions on bytes; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace morvale {

// The font file or collection with, in each face whose Windows typographic family is not among
// its Windows legacy families, that family added as a legacy family record (the face's new name
// table is appended to the file and its table entry pointed at it). None when no face needs it or
// the bytes are not a TrueType/OpenType file or collection that can be read safely.
std::optional<std::string> with_typographic_family_alias(std::string_view font_bytes);

}  // namespace morvale
