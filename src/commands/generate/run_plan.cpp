#include "commands/generate/run_plan.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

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

// 31640625 as "31,640,625".
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

Status countable(const std::optional<std::uint64_t>& total) {
  if (total && *total <= kMaxRunCombinations) return success();
  std::string count =
      total ? grouped(*total) : "more than " + grouped(std::numeric_limits<std::uint64_t>::max());
  return fail("This project makes " + count + " combinations, and one run makes at most " +
              grouped(kMaxRunCombinations) + ": remove clips or text variants to make fewer.");
}

Status usable_output_dir(const std::string& output_dir) {
  if (auto clean = platform::refuse_nul(output_dir); !clean)
    return fail("Failed to create output directory: " + clean.error());
  if (!fs::path(output_dir).is_absolute())
    return fail("The output folder must be an absolute path: " + output_dir);
  return success();
}

// The last question asked, which the next run of the same configuration takes over: the folder
// it looked in (none when there was none yet) and the files the user was asked about.
struct AskedQuestion {
  GenerateConfig config;
  std::shared_ptr<OutputFolder> folder;
  std::map<std::string, FileIdentity> found;
};

std::mutex asked_mutex;
std::optional<AskedQuestion> last_question;  // under asked_mutex

}  // namespace

Result<RunPlan> plan_run(const GenerateConfig& config) {
  RunPlan plan;
  for (const auto& section : config.sections) {
    plan.choice_lists.push_back(section_choices(section, build_section_variant_choices(section)));
  }
  auto total = count_combinations(plan.choice_lists);
  if (total == std::uint64_t{0})
    return fail("No combinations to generate. Ensure all sections have at least one clip.");
  if (auto bounded = countable(total); !bounded) return std::move(bounded).take_error();
  plan.total = *total;
  if (auto size = encodable_size(config); !size) return std::move(size).take_error();
  if (auto dir = usable_output_dir(config.output_dir); !dir) return std::move(dir).take_error();
  return plan;
}

std::vector<PickClip> clips_in_order_of_need(const GenerateConfig& config, const RunPlan& plan) {
  // Choice j of section s is first needed by combination j x (the product of the later lists'
  // lengths); picks first needed by one combination come in section order.
  std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t>> firsts;  // (index, s, j)
  std::uint64_t stride = 1;
  for (std::size_t s = plan.choice_lists.size(); s-- > 0;) {
    for (std::size_t j = 0; j < plan.choice_lists[s].size(); ++j)
      firsts.emplace_back(j * stride, s, j);
    stride *= plan.choice_lists[s].size();  // at most plan.total
  }
  std::sort(firsts.begin(), firsts.end());
  std::vector<PickClip> picks;
  std::set<std::tuple<std::string, std::optional<double>, std::optional<double>>> seen;
  for (const auto& [first, s, j] : firsts) {
    const Clip& clip = config.sections[s].clips.at(plan.choice_lists[s][j].clip);
    if (seen.emplace(clip.path, clip.trim_start_secs, clip.trim_end_secs).second)
      picks.push_back(PickClip{clip.trim_start_secs, clip.trim_end_secs, clip.path, std::nullopt});
  }
  return picks;
}

std::string planned_file_name(const GenerateConfig& config, const Combination& combination,
                              std::size_t running_index, RunFileNames& names) {
  return names.claim(build_output_filename(config, combination, running_index));
}

Result<std::vector<std::string>> find_existing_outputs(const GenerateConfig& config) {
  auto plan = plan_run(config);
  if (!plan) return std::move(plan).take_error();
  AskedQuestion question{config, nullptr, {}};
  std::error_code ec;
  if (fs::exists(fs::path(config.output_dir), ec)) {
    auto folder = OutputFolder::open(config.output_dir, false);
    if (!folder) return std::move(folder).take_error();
    question.folder = std::move(folder).value();
  }
  RunFileNames names;
  std::vector<std::string> existing;
  for (CombinationWalk walk(plan->choice_lists); question.folder && !walk.done(); walk.next()) {
    std::string name = planned_file_name(config, walk.current(), walk.index(), names);
    // A name the run refuses writes nothing, so it replaces nothing either.
    if (!join_output_path(config.output_dir, name)) continue;
    auto found = question.folder->existing(name);
    if (!found) return std::move(found).take_error();
    if (!*found) continue;
    question.found.emplace(name, **found);
    existing.push_back(std::move(name));
  }
  std::lock_guard lock(asked_mutex);
  last_question = std::move(question);
  return existing;
}

Status open_planned_folders(const GenerateConfig& config, const RunPlan& plan,
                            OutputFolder& output) {
  if (auto root = output.open_folder_of(""); !root) return root;
  // A separator comes into a name only from the pattern or a section name (the other parts are
  // digits, sanitised names and the last part of a display name): without one, every name lies
  // in the output folder itself, and a large run need not walk its names twice.
  auto holds_separator = [](const std::string& text) {
    return text.find('/') != std::string::npos;
  };
  if (!holds_separator(config.naming_pattern) &&
      std::none_of(config.sections.begin(), config.sections.end(),
                   [&](const Section& s) { return holds_separator(s.name); }))
    return success();
  RunFileNames names;
  std::set<fs::path> opened{fs::path()};
  for (CombinationWalk walk(plan.choice_lists); !walk.done(); walk.next()) {
    std::string name = planned_file_name(config, walk.current(), walk.index(), names);
    if (!join_output_path(config.output_dir, name)) continue;
    if (!opened.insert(fs::path(name).parent_path()).second) continue;
    if (auto folder = output.open_folder_of(name); !folder) return folder;
  }
  return success();
}

Result<std::shared_ptr<OutputFolder>> open_run_output_folder(const GenerateConfig& config) {
  std::optional<AskedQuestion> asked;
  {
    std::lock_guard lock(asked_mutex);
    if (last_question && last_question->config == config) asked.swap(last_question);
  }
  if (asked && asked->folder) {
    asked->folder->confirm(std::move(asked->found));
    return asked->folder;
  }
  auto folder = OutputFolder::open(config.output_dir, true);
  if (!folder) return folder;
  if (asked) (*folder)->confirm({});  // the question found no folder, so nothing to replace
  return folder;
}

}  // namespace morvale
