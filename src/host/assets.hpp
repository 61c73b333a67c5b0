#pragma once
// The page's files, embedded at build time as Brotli-compressed bytes and decompressed per
// request. Read-only after construction; safe from any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvale::host {

struct EmbeddedAsset {
  std::string_view key;  // the file's path in the page's address space, beginning with "/"
  const unsigned char* data;
  std::size_t size;  // compressed size
};

// A page file ready to be served.
struct AssetFile {
  std::string key;  // the table key that answered
  std::string bytes;
  std::string mime_type;
};

class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(std::span<const EmbeddedAsset> table) : table_(table) {}

  std::size_t size() const { return table_.size(); }
  std::span<const EmbeddedAsset> entries() const { return table_; }

  // Exact key look-up: the decompressed bytes, or none when the key is not in the table (or its
  // bytes do not decompress).
  std::optional<std::string> get(std::string_view key) const;

  // What a request for a page path is answered with: the key itself, then key + ".html", then
  // key + "/index.html", and at last "/index.html". A path without a leading "/" gets one. None
  // only when the table has no "/index.html" either.
  std::optional<AssetFile> resolve(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> table_;
};

// The table generated from the page's distribution folder.
EmbeddedAssets embedded_assets();

// The content type of a file name by its extension ("application/octet-stream" when unknown).
std::string_view mime_type_for(std::string_view name);

}  // namespace morvale::host
