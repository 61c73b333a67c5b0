#pragma once
// Names of the hidden files this program writes beside a file before they replace it (a render
// in progress, a save about to be renamed into place), and the clean-up of the ones a killed
// program left behind. Safe from any thread.
//
// A scratch name is ".morvale-{pid}-{serial}{ending}": the pid in 10 decimal digits, the serial
// in 8 hexadecimal digits, so its length never depends on the file it stands for, and a name
// that fits its folder always leaves room for its scratch file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morvale::platform {

// A fresh scratch name with the given ending (".tmp", or ".part" and a container extension
// such as ".part.mp4"); no two calls in one process give the same name.
std::string scratch_name(std::string_view ending);

// The pid of the program that made the name, when the name has exactly the scratch form with
// one of the endings this program uses: ".tmp", or ".part.{1 to 5 lower-case letters or digits}",
// that one optionally followed by ".tmp.mp4" (the poster step's file). Otherwise none.
std::optional<long> scratch_owner(std::string_view name);

// Removes, directly inside folder, each regular file with a scratch name whose process no longer
// runs. A pid that names any running process, this one included, keeps the file. Failures are
// ignored: the clean-up never stands in the way of the work that follows it.
void remove_stale_scratch_files(const std::filesystem::path& folder);

}  // namespace morvale::platform
