#pragma once
// UTF-8 as the program checks, decodes and encodes it everywhere: well-formed sequences only, so
// no overlong forms, no UTF-16 surrogates and nothing past U+10FFFF (NUL is a character). Pure;
// safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvale::utf8 {

// Whether the bytes are UTF-8 throughout.
bool is_valid(std::string_view bytes);

// The bytes with each maximal ill-formed part replaced by one U+FFFD (lossy decoding of what a
// child wrote or a path holds).
std::string lossy(std::string_view bytes);

// The length (1 to 4) of the well-formed sequence at bytes[at], with its code point in
// code_point; 0 where none begins there (code_point is then left as it was).
std::size_t decode(std::string_view bytes, std::size_t at, char32_t& code_point);

// The code point at bytes[at], moving `at` past it; a byte where no well-formed sequence begins
// stands for itself and is passed alone.
char32_t next(std::string_view bytes, std::size_t& at);

// Appends the code point in UTF-8 (1 to 4 bytes); c is a Unicode scalar value.
void append(std::string& out, char32_t c);

// Unicode's White_Space property.
bool is_white_space(char32_t c);

}  // namespace morvale::utf8
