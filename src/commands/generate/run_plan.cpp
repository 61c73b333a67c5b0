#include "commands/generate/run_plan.hpp"

#include <filesystem>
#include <system_error>

#include "platform/file_io.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

// The encoder takes only even sizes: refused here, the user reads one clear text instead of the
// same encoder failure once per combination.
Status encodable_size(const GenerateConfig& config) {
  std::uint32_t w = config.target_width;
  std::uint32_t h = config.target_height;
  if (w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0) return success();
  return fail("The output size " + std::to_string(w) + " x " + std::to_string(h) +
              " cannot be encoded: H.264 video needs an even width and height");
}

Status usable_output_dir(const std::string& output_dir) {
  if (auto clean = platform::refuse_nul(output_dir); !clean)
    return fail("Failed to create output directory: " + clean.error());
  if (!fs::path(output_dir).is_absolute())
    return fail("The output folder must be an absolute path: " + output_dir);
  return success();
}

bool holds_a_file(const std::string& path) {
  std::error_code ec;
  const auto type = fs::symlink_status(fs::path(path), ec).type();
  return type != fs::file_type::not_found && type != fs::file_type::none &&
         type != fs::file_type::directory;
}

}  // namespace

Result<RunPlan> plan_run(const GenerateConfig& config) {
  RunPlan plan;
  for (const auto& section : config.sections) {
    plan.choice_lists.push_back(section_choices(section, build_section_variant_choices(section)));
  }
  plan.combinations = combine_sections(plan.choice_lists);
  if (plan.combinations.empty())
    return fail("No combinations to generate. Ensure all sections have at least one clip.");
  if (auto size = encodable_size(config); !size) return std::move(size).take_error();
  if (auto dir = usable_output_dir(config.output_dir); !dir) return std::move(dir).take_error();
  return plan;
}

std::string planned_file_name(const GenerateConfig& config, const Combination& combination,
                              std::size_t running_index, RunFileNames& names) {
  return names.claim(build_output_filename(config, combination, running_index));
}

Result<std::vector<std::string>> find_existing_outputs(const GenerateConfig& config) {
  auto plan = plan_run(config);
  if (!plan) return std::move(plan).take_error();
  RunFileNames names;
  std::vector<std::string> existing;
  for (std::size_t i = 0; i < plan->combinations.size(); ++i) {
    std::string name = planned_file_name(config, plan->combinations[i], i, names);
    // A name the run refuses writes nothing, so it replaces nothing either.
    auto path = join_output_path(config.output_dir, name);
    if (path && holds_a_file(*path)) existing.push_back(std::move(name));
  }
  return existing;
}

}  // namespace morvale
