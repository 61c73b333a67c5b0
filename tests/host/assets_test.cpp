// The embedded page files: Brotli look-up by exact key, the fallbacks of a page request, and the
// table the build generated.

#include "host/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace morvale::host {
namespace {

// Sizes the buffer to the encoder's worst case plus 16 bytes of slack; size goes in as that
// capacity and comes back as the count written, which the resize then keeps.
std::string brotli(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A small table like the generated one, with one entry of each fallback kind.
class Table : public ::testing::Test {
 protected:
  // The fifth blob is plain text, not Brotli, so the table holds one entry whose bytes cannot be
  // decoded.
  std::vector<std::string> blobs = {brotli("<p>start</p>"), brotli("<p>about</p>"),
                                    brotli("<p>docs</p>"), brotli("console.log(1)"),
                                    "not brotli at all"};
  // Each entry points into a string in blobs, so blobs must be declared before entries: members
  // are initialised in declaration order.
  std::vector<EmbeddedAsset> entries = {
      {"/index.html", data(0), blobs[0].size()},
      {"/about.html", data(1), blobs[1].size()},
      {"/docs/index.html", data(2), blobs[2].size()},
      {"/assets/app-1.js", data(3), blobs[3].size()},
      {"/broken.css", data(4), blobs[4].size()},
  };
  // Built from entries after they exist, for the same reason of declaration order.
  EmbeddedAssets assets{entries};

  // Points into the string's own buffer, which stays valid only while blobs[i] is not changed.
  const unsigned char* data(int i) {
    return reinterpret_cast<const unsigned char*>(blobs[i].data());
  }
};

// get adds no leading slash, does not fold case and does not try an ".html" suffix, so only the
// key exactly as stored is found.
TEST_F(Table, LooksUpByExactKeyOnly) {
  EXPECT_EQ(assets.get("/assets/app-1.js"), "console.log(1)");
  EXPECT_EQ(assets.get("assets/app-1.js"), std::nullopt);
  EXPECT_EQ(assets.get("/Assets/app-1.js"), std::nullopt);
  EXPECT_EQ(assets.get("/about"), std::nullopt);
  // Bytes that do not decompress give nothing rather than garbage.
  EXPECT_EQ(assets.get("/broken.css"), std::nullopt);
}

TEST_F(Table, RequestsFallBackToHtmlThenIndexThenTheStartPage) {
  // Each case is the requested path, the key it should settle on, the decoded text and the type.
  // "/about" finds "/about.html", "/docs" finds "/docs/index.html", and a path with no leading
  // slash gets one. An empty path, an unknown route and an entry that fails to decode all end on
  // "/index.html".
  const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
      {"/assets/app-1.js", "/assets/app-1.js", "console.log(1)", "text/javascript"},
      {"assets/app-1.js", "/assets/app-1.js", "console.log(1)", "text/javascript"},
      {"/about", "/about.html", "<p>about</p>", "text/html"},
      {"/docs", "/docs/index.html", "<p>docs</p>", "text/html"},
      {"/index.html", "/index.html", "<p>start</p>", "text/html"},
      {"/", "/index.html", "<p>start</p>", "text/html"},
      {"", "/index.html", "<p>start</p>", "text/html"},
      {"/missing/route", "/index.html", "<p>start</p>", "text/html"},
      {"/broken.css", "/index.html", "<p>start</p>", "text/html"},
  };
  for (const auto& [path, key, bytes, type] : cases) {
    SCOPED_TRACE(path);
    auto file = assets.resolve(path);
    ASSERT_TRUE(file.has_value()) << path;
    EXPECT_EQ(file->key, key) << path;
    EXPECT_EQ(file->bytes, bytes) << path;
    EXPECT_EQ(file->mime_type, type) << path;
  }
}

// With no entries, even the start page that every fallback ends on is missing, so resolve gives
// nothing.
TEST(EmbeddedTable, WithoutAStartPageNothingIsServed) {
  EmbeddedAssets empty{std::span<const EmbeddedAsset>()};
  EXPECT_EQ(empty.resolve("/index.html"), std::nullopt);
}

// Checks the build's table: the start page holds the root element, and every key begins with "/",
// is strictly greater than the one before it, and decodes.
TEST(EmbeddedTable, TheGeneratedTableHoldsTheStartPageAndDecompresses) {
  auto assets = embedded_assets();
  ASSERT_GT(assets.size(), 0u);
  auto start = assets.get("/index.html");
  ASSERT_TRUE(start.has_value());
  EXPECT_NE(start->find("<div id=\"root\""), std::string::npos);
  std::string previous;
  for (const auto& entry : assets.entries()) {
    EXPECT_TRUE(entry.key.starts_with("/")) << entry.key;
    EXPECT_LT(previous, entry.key) << "keys are sorted and unique";
    previous = std::string(entry.key);
    EXPECT_TRUE(assets.get(entry.key).has_value()) << entry.key;
  }
}

// The extension is matched without regard to case ("b.CSS"). A dot in a directory name is not an
// extension, and any unknown or missing extension gives application/octet-stream.
TEST(MimeTypes, FollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/a/b.CSS", "text/css"},
      {"/x.woff2", "font/woff2"},
      {"/x.ttf", "font/ttf"},
      {"/logo.svg", "image/svg+xml"},
      {"/clip.mp4", "video/mp4"},
      {"/song.m4a", "audio/mp4"},
      {"/thumb.jpg", "image/jpeg"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/a.unknown", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
}

}  // namespace
}  // namespace morvale::host
