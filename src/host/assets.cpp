/*
 * Looks up page files in a table of embedded Brotli-compressed entries and decompresses them on
 * every request, with nothing cached between calls. resolve builds a short list of candidate keys
 * from a page path and asks get for each in turn. get scans the table and hands the first matching
 * entry to decompress. The key that answered also picks the content type, through mime_type_for,
 * by its extension.
 */
#include "host/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace morvale::host {
namespace {

std::optional<std::string> decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  // A null state means the decoder could not be allocated, and that counts as a failed look-up.
  if (!state) return std::nullopt;
  std::string out;
  // Output comes in 64 KiB chunks, and each pass appends whatever the decoder wrote into the
  // chunk.
  std::array<uint8_t, 64 * 1024> buffer;
  size_t available_in = size;
  const uint8_t* next_in = data;
  for (;;) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // The chunk filled up before the stream ended, so the loop runs again with an emptied chunk.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The whole input is given at once, so NEEDS_MORE_INPUT also lands here and means a truncated
    // stream.
    return std::nullopt;  // an error, or input that ends too early
  }
}

}  // namespace

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  for (const auto& entry : table_) {
    // The first entry with this key and non-null data answers. If its bytes fail to decompress,
    // the result is none and no later entry is tried.
    if (entry.key == key && entry.data != nullptr) return decompress(entry.data, entry.size);
  }
  return std::nullopt;
}

std::optional<AssetFile> EmbeddedAssets::resolve(std::string_view path) const {
  std::string key = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  // For "docs" the candidates are "/docs", "/docs.html", "/docs/index.html" and "/index.html". A
  // path of "/" finds nothing until the last candidate.
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 "/index.html"};
  for (const auto& candidate : candidates) {
    if (auto bytes = get(candidate)) {
      return AssetFile{candidate, std::move(*bytes), std::string(mime_type_for(candidate))};
    }
  }
  return std::nullopt;
}

std::string_view mime_type_for(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},   {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},     {".svg", "image/svg+xml"},    {".png", "image/png"},
      {".jpg", "image/jpeg"},   {".jpeg", "image/jpeg"},      {".webp", "image/webp"},
      {".gif", "image/gif"},    {".ico", "image/x-icon"},     {".json", "application/json"},
      {".ttf", "font/ttf"},     {".otf", "font/otf"},         {".woff", "font/woff"},
      {".woff2", "font/woff2"}, {".mp4", "video/mp4"},        {".mov", "video/quicktime"},
      {".webm", "video/webm"},  {".mkv", "video/x-matroska"}, {".m4v", "video/mp4"},
      {".mp3", "audio/mpeg"},   {".wav", "audio/wav"},        {".aac", "audio/aac"},
      {".m4a", "audio/mp4"},    {".ogg", "audio/ogg"},        {".flac", "audio/flac"},
      {".txt", "text/plain"},   {".csv", "text/csv"},         {".wasm", "application/wasm"},
  };
  auto dot = name.rfind('.');
  auto slash = name.rfind('/');
  // A dot before the last slash belongs to a folder name, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext;
  // Only ASCII letters are lowered, so ".PNG" matches ".png". The extension keeps its dot and
  // starts at the last one, so "a.tar.gz" is looked up as ".gz".
  for (char c : name.substr(dot)) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& [suffix, type] : types) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

}  // namespace morvale::host
