#pragma once
// The state files of the program's own (the onboarding flags, the dismissed notifications):
// small JSON texts it wrote itself in the app's data folder. Safe from any thread.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "model/result.hpp"
#include "platform/file_io.hpp"

namespace morvale::platform {

// The state the file holds, read with parse. Never fails: no data folder (path failed), a file
// that is missing, larger than max_bytes, unreadable or not of parse's form all give the default
// State, so the program starts afresh from it instead of stopping.
template <class State, class Parse>
State read_state_file(const Result<std::filesystem::path>& path, std::size_t max_bytes,
                      Parse parse) {
  if (!path) return State{};
  auto text = read_text_file(*path, max_bytes);
  if (!text) return State{};
  Result<State> state = parse(std::string_view(*text));
  return state ? std::move(state).value() : State{};
}

}  // namespace morvale::platform
