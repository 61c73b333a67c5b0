/*
 * Gets an output file's slot the way a generation run does, and from it a render scratch file,
 * passing any error text through unchanged.
 */
#include "support/output_slot.hpp"

namespace morvale::testing {

Result<OutputSlot> output_slot_of(const std::filesystem::path& output_path) {
  std::filesystem::path folder_path = output_path.parent_path();
  // A bare file name has an empty parent, which means the current folder.
  if (folder_path.empty()) folder_path = ".";
  auto folder = OutputFolder::open(folder_path.string(), true);
  if (!folder) return std::move(folder).take_error();
  return (*folder)->slot(output_path.filename().string());
}

Result<RenderScratch> render_scratch_of(const std::filesystem::path& output_path) {
  auto slot = output_slot_of(output_path);
  if (!slot) return std::move(slot).take_error();
  return create_render_scratch(*slot);
}

}  // namespace morvale::testing
