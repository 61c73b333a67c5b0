#pragma once
// The asset protocol: local files for the page's <img>, <video> and <audio> elements, served over
// HTTP on 127.0.0.1 (custom URI schemes cannot feed media elements in WebKitGTK). The server picks
// a free port and a random token; a request is served only when its first path segment is the
// token (403 otherwise). The rest of the path is the file's absolute path, percent-encoded;
// byte ranges are answered with 206 and Content-Range.
//
// Threads: the server runs on a thread of its own with its own main context, so a long command
// on the GTK thread does not stall playback. start() and the destructor may be called from any
// thread; the accessors are safe from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace morvale::host {

class AssetServer {
 public:
  static Result<std::unique_ptr<AssetServer>> start();
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // "http://127.0.0.1:{port}/{token}/": a file's address is this followed by its absolute path
  // percent-encoded as one component.
  std::string base_url() const;
  std::string url_for(std::string_view path) const;

  struct Impl;

 private:
  AssetServer() = default;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// One requested byte range resolved against the file size.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};
enum class RangeResult { whole, partial, unsatisfiable };

// Reads a Range header value ("bytes=a-b", "bytes=a-", "bytes=-n"). A header that is absent,
// malformed or lists several ranges yields `whole` (the server library then answers several
// ranges itself, as multipart/byteranges); an open-ended range is answered up to the end.
RangeResult parse_range(std::string_view header, std::uint64_t size, ByteRange& out);

}  // namespace morvale::host
