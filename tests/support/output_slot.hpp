#pragma once
// An output's place as a generation run makes it, for the tests that render or place one file
// on its own.

#include <filesystem>

#include "ffmpeg/output_placement.hpp"
#include "model/result.hpp"

namespace morvale::testing {

// The slot of the file at output_path as the run makes it: its folder opened (and made when
// missing) as the run opens its output folder, and whatever the name holds now confirmed to be
// replaced. Failure: the texts of OutputFolder::open and OutputFolder::slot.
Result<OutputSlot> output_slot_of(const std::filesystem::path& output_path);

// A render's scratch file in that slot, as create_render_scratch makes it.
Result<RenderScratch> render_scratch_of(const std::filesystem::path& output_path);

}  // namespace morvale::testing
