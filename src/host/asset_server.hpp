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
#include <vector>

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

// Ranges sent as separate parts of one multipart/byteranges reply at most.
inline constexpr std::size_t kMaxRangeParts = 4;

// How a Range header value ("bytes=" and a list of "a-b", "a-", "-n") is answered: `whole` for
// an absent or malformed header; `unsatisfiable` when no range names a byte of the file or a
// number is too large for 64 bits; else `partial` with the ranges resolved against the size (an
// open-ended one up to the end). Several ranges stay several, in the order asked, only while
// there are at most kMaxRangeParts of them and none overlaps another; otherwise they become one
// range from the lowest byte asked to the highest, so a reply never costs more than the file.
struct RangePlan {
  RangeResult kind = RangeResult::whole;
  std::vector<ByteRange> ranges;
};
RangePlan plan_ranges(std::string_view header, std::uint64_t size);

}  // namespace morvale::host
