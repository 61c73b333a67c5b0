#pragma once
// UTF-8 as the program checks it everywhere: well-formed sequences only, so no overlong forms,
// no UTF-16 surrogates and nothing past U+10FFFF (NUL is a character). Pure; safe from any
// thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvale::utf8 {

// Whether the bytes are UTF-8 throughout.
bool is_valid(std::string_view bytes);

// The bytes with each maximal ill-formed part replaced by one U+FFFD (lossy decoding of what a
// child wrote or a path holds).
std::string lossy(std::string_view bytes);

}  // namespace morvale::utf8
