/*
 * Implements the header's checks and conversions on top of one private scanner, sequence, which
 * measures either the well-formed sequence at a position or the ill-formed prefix there. is_valid,
 * lossy and decode all walk the bytes through it, and next builds on decode; append and
 * is_white_space stand alone.
 */
#include "model/utf8.hpp"

namespace morvale::utf8 {
namespace {

// Length of the well-formed sequence at s[i], or 0 with bad_len set to the length of the
// maximal ill-formed prefix there.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad_len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // The allowed range of the second byte depends on the lead: E0 needs A0–BF (no overlong form),
  // ED needs 80–9F (no surrogate), F0 needs 90–BF, and F4 needs 80–8F (nothing past U+10FFFF);
  // later bytes always need 80–BF.
  if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  // For example, E2 82 followed by 'A' returns 0 with bad_len 2, so lossy puts one U+FFFD in place
  // of both bytes and resumes at 'A'.
  bad_len = 1;
  if (len == 0) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char lower = k == 1 ? lo : 0x80;
    unsigned char upper = k == 1 ? hi : 0xBF;
    if (b(i + k) < lower || b(i + k) > upper) return 0;
    bad_len = k + 1;
  }
  return len;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    std::size_t len = sequence(bytes, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    std::size_t len = sequence(bytes, i, bad);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

std::size_t decode(std::string_view bytes, std::size_t at, char32_t& code_point) {
  std::size_t bad = 0;
  const std::size_t len = sequence(bytes, at, bad);
  if (len == 0) return 0;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  // The expression 0x7F >> len keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for
  // three and 0x07 for four.
  char32_t c = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (bytes[at + k] & 0x3F);
  code_point = c;
  return len;
}

char32_t next(std::string_view bytes, std::size_t& at) {
  // c starts as the raw byte because decode leaves it untouched on failure, so an undecodable byte
  // is returned as itself.
  char32_t c = static_cast<unsigned char>(bytes[at]);
  const std::size_t len = decode(bytes, at, c);
  at += len == 0 ? 1 : len;
  return c;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  // For example, U+20AC needs three bytes: E0 | (0x20AC >> 12) = E2, then 80 | 0x02 = 82, then 80
  // | 0x2C = AC.
  const std::size_t len = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out.push_back(static_cast<char>(lead[len] | (c >> (6 * (len - 1)))));
  for (std::size_t k = len - 1; k > 0; --k)
    out.push_back(static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F)));
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace morvale::utf8
