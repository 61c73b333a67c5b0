#pragma once
// The operating system's random generator. Safe from any thread.

#include <cstddef>
#include <span>
#include <string>

#include "model/result.hpp"

namespace morvale::platform {

// Fills out from the kernel's random source (getrandom); blocks only until the pool is seeded
// at boot. Failure text: "{system message} (os error {code})".
Status random_bytes(std::span<std::byte> out);

// A fresh version-4 UUID (RFC 4122 variant) in its 36-character lower-case text form,
// e.g. "3f2b8c1e-9a4d-4e7f-b123-0c5d6e7f8091".
Result<std::string> random_uuid_v4();

}  // namespace morvale::platform
