// Whether the web view gets a GPU to composite with, read from the DRM device folder.

#include "host/render_node.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;

// Only an entry named like "renderD128" makes the answer true, whatever its number and whatever
// sits beside it. "card0" and "by-path" alone do not.
TEST(RenderNode, OnlyARenderNodeCounts) {
  struct Case {
    const char* label;
    std::vector<const char*> devices;
    bool expected;
  };
  const Case cases[] = {
      {"a render node beside its card", {"card0", "renderD128", "by-path"}, true},
      {"a second GPU's node alone", {"renderD129"}, true},
      {"a display card without a render node", {"card0", "by-path"}, false},
      {"no device at all", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row gets a fresh folder standing for the device folder, so entries from one row never
    // reach the next.
    testing::TempDir dir;
    for (const char* name : c.devices) fs::create_directory(dir.path() / name);
    EXPECT_EQ(host::has_render_node(dir.path()), c.expected);
  }
  testing::TempDir dir;
  // A device folder that does not exist answers false instead of failing.
  EXPECT_FALSE(host::has_render_node(dir.path() / "missing")) << "a machine without /dev/dri";
}

}  // namespace
}  // namespace morvale
