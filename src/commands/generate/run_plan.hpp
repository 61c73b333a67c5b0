#pragma once
// What a generation run will do, worked out before it starts anything: its combinations, the
// checks that refuse a run with one text, and the names it will write. The run and the page's
// question before it (which of these files exist already) share this one computation. Safe from
// any thread.

#include <string>
#include <vector>

#include "commands/generate/combinations.hpp"
#include "commands/generate/naming.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

struct RunPlan {
  std::vector<std::vector<SectionChoice>> choice_lists;  // per section, in section order
  std::vector<Combination> combinations;                 // in product order
};

// The combinations of the configuration, or the text that refuses the run: no combinations,
// an output size the encoder cannot take, an output folder holding a NUL character or one that
// is not an absolute path ("The output folder must be an absolute path: {output_dir}"; a
// relative folder would land under the program's working folder, and a URL is no folder).
// Touches no file.
Result<RunPlan> plan_run(const GenerateConfig& config);

// The file name a combination's job writes: the built name, made unique within the run by
// names (calls in combination order).
std::string planned_file_name(const GenerateConfig& config, const Combination& combination,
                              std::size_t running_index, RunFileNames& names);

// The planned file names (as the records' filename) under which a file already exists in the
// output folder, in combination order: what a run would replace. A link counts, wherever it
// points; a folder does not (the render fails there instead). Refuses as plan_run does. Reads
// only: nothing is created, written or removed.
Result<std::vector<std::string>> find_existing_outputs(const GenerateConfig& config);

}  // namespace morvale
