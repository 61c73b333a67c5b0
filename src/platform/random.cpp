/*
 * Fills a buffer from the kernel's random source through getrandom, and builds a lowercase version
 * 4 UUID text from sixteen such bytes.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>

#include "platform/os_error.hpp"

namespace morvale::platform {

Status random_bytes(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so each call asks only for the rest, starting
    // at done.
    ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return success();
}

Result<std::string> random_uuid_v4() {
  std::array<std::byte, 16> b{};
  if (auto st = random_bytes(b); !st) return std::move(st).take_error();
  b[6] = (b[6] & std::byte{0x0f}) | std::byte{0x40};  // version 4
  b[8] = (b[8] & std::byte{0x3f}) | std::byte{0x80};  // RFC 4122 variant
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    auto v = std::to_integer<unsigned>(b[i]);
    // High nibble first.
    text.push_back(digits[v >> 4]);
    text.push_back(digits[v & 0xf]);
  }
  return text;
}

}  // namespace morvale::platform
