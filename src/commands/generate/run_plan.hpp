#pragma once
// What a generation run will do, worked out before it starts anything: its combinations, the
// checks that refuse a run with one text, and the names it will write. The run and the page's
// question before it (which of these files exist already) share this one computation. Safe from
// any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/generate/combinations.hpp"
#include "commands/generate/naming.hpp"
#include "ffmpeg/output_placement.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// The most combinations one run makes. A run keeps a record and a claimed name per file, and the
// page holds the result, so their memory grows with the count; a larger board would need more
// than a computer has, and days of rendering.
inline constexpr std::uint64_t kMaxRunCombinations = 100'000;

// The combinations are walked (CombinationWalk over choice_lists), never held all at once.
struct RunPlan {
  std::vector<std::vector<SectionChoice>> choice_lists;  // per section, in section order
  std::uint64_t total = 0;                               // at most kMaxRunCombinations
};

// The combinations of the configuration, or the text that refuses the run: no combinations, more
// than kMaxRunCombinations ("This project makes 31,640,625 combinations, and one run makes at
// most 100,000: remove clips or text variants to make fewer."), an output size the encoder cannot
// take, an output folder holding a NUL character or one that is not an absolute path ("The output
// folder must be an absolute path: {output_dir}"; a relative folder would land under the program's
// working folder, and a URL is no folder). Touches no file; its time and memory follow the size of
// the sections, not the count.
Result<RunPlan> plan_run(const GenerateConfig& config);

// Each clip with its trim once (overlays left out), in the order the combinations first need
// them: combination 0's picks in section order, then each new one as the walk reaches it.
std::vector<PickClip> clips_in_order_of_need(const GenerateConfig& config, const RunPlan& plan);

// The file name a combination's job writes: the built name, made unique within the run by
// names (calls in combination order).
std::string planned_file_name(const GenerateConfig& config, const Combination& combination,
                              std::size_t running_index, RunFileNames& names);

// The planned file names (as the records' filename) under which a file already exists in the
// output folder, in combination order: what a run would replace. A link counts, wherever it
// points; a folder does not (the render fails there instead). Refuses as plan_run does, and
// with OutputFolder::open's text for a folder the link rule refuses. Reads only: nothing is
// created, written or removed. The folder it looked in stays open, with the files it found, for
// the next run of the same configuration (the user's answer to the question): see
// open_run_output_folder.
Result<std::vector<std::string>> find_existing_outputs(const GenerateConfig& config);

// Opens in the run's output folder, under the rule for links in folders others can write, every
// folder the planned names lead to (made when missing), each once, and cleans it of what a killed
// run left there: a folder the rule refuses stops the run before any render, whichever
// combination names it. Names the run refuses are passed over (their combinations fail on their
// own). Failure: OutputFolder::open's text.
Status open_planned_folders(const GenerateConfig& config, const RunPlan& plan,
                            OutputFolder& output);

// The output folder a run of this configuration writes into: the one the last question about
// the same configuration looked in, where only the files it found may be replaced, or, without
// such a question, the folder opened (and made) now, where a name may replace what it holds when
// its job begins. Failure: OutputFolder::open's text.
Result<std::shared_ptr<OutputFolder>> open_run_output_folder(const GenerateConfig& config);

}  // namespace morvale
