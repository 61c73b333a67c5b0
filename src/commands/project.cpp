#include "commands/project.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <system_error>

#include "model/numbers.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace morvale {
namespace {

constexpr std::size_t csv_buffer_size = 8 * 1024;
// How long xdg-open is given to fail before it is taken to have shown the folder. Finding that no
// program shows folders runs a few dozen small programs, which took over 3 s on a busy machine;
// the page waits for no answer, so a longer bound delays nothing the user sees.
constexpr std::chrono::milliseconds kFileManagerSettle{10000};

void append_csv_field(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    append_csv_field(line, fields[i]);
  }
  line += '\n';
  return line;
}

std::vector<std::string> csv_header(const CombinationRecord& first, std::size_t sections) {
  std::vector<std::string> cells = {"filename", "filepath"};
  for (std::size_t i = 0; i < sections; ++i) {
    // Later records never rename a column: the first one alone names the sections.
    const std::string name = i < first.sections.size() ? first.sections[i].section_name
                                                       : "section_" + std::to_string(i + 1);
    for (const char* suffix : {"_clip", "_path", "_variant", "_section_variant"})
      cells.push_back(name + suffix);
  }
  for (const char* tail : {"total_duration_sec", "generated_at", "notes"}) cells.emplace_back(tail);
  return cells;
}

std::vector<std::string> csv_row(const CombinationRecord& r, std::size_t sections) {
  std::vector<std::string> cells = {r.filename, r.filepath};
  for (std::size_t i = 0; i < sections; ++i) {
    if (i >= r.sections.size()) {
      cells.insert(cells.end(), 4, std::string());
      continue;
    }
    const SectionClipPair& pick = r.sections[i];
    cells.push_back(pick.clip_display_name);
    cells.push_back(pick.clip_path);
    cells.push_back(pick.variant_name.value_or(""));
    cells.push_back(pick.section_variant_name.value_or(""));
  }
  cells.push_back(r.total_duration_sec ? numbers::fixed(*r.total_duration_sec, 2) : "");
  cells.push_back(r.generated_at.value_or(""));
  cells.emplace_back();  // notes: a column for the user to fill in
  return cells;
}

// The default handler opens whatever it is given: a URL in the browser, a file in its program,
// a relative name against our own working folder. Only a folder named in full is shown.
Status existing_local_folder(const std::string& path) {
  if (!std::filesystem::path(path).is_absolute())
    return fail("the folder must be an absolute path: " + path);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found)
    return fail("no such folder: " + path);
  if (ec) return fail(path + ": " + platform::os_error_text(ec));
  if (!std::filesystem::is_directory(status)) return fail("not a folder: " + path);
  return success();
}

// What xdg-open's exit codes mean, as it documents them.
std::string xdg_open_failure(const platform::ExitStatus& status) {
  if (!status.exited) return "xdg-open was ended by signal " + std::to_string(status.signal);
  const std::string code = " (xdg-open exit " + std::to_string(status.code) + ")";
  switch (status.code) {
    case 1:
      return "xdg-open did not understand its arguments" + code;
    case 2:
      return "the folder could not be found" + code;
    case 3:
      return "no program to show folders is installed" + code;
    case 4:
      return "the file manager could not show the folder" + code;
    default:
      return "xdg-open failed" + code;
  }
}

}  // namespace

Result<json::Value> load_project(const std::string& path) {
  auto text = platform::read_text_file(path, kProjectFileLimit);
  if (!text) return fail("Failed to read project file: " + text.error());
  auto value = json::parse(*text);
  if (!value) return fail("Failed to parse project file: " + value.error());
  if (!value->is_object()) return fail("Project file is not a JSON object");
  return value;
}

Status save_project(const std::string& path, const json::Value& project) {
  if (!project.is_object()) return fail("Project must be a JSON object");
  // The value model sorts members by key and cannot hold anything unwritable, so serialising
  // cannot fail and "Failed to serialize project" has no path that leads to it.
  const std::string text = json::to_pretty(project);
  // Replaced whole through a new file, so a failed or interrupted save never leaves a
  // truncated project where a good one was.
  if (auto st = platform::write_file_atomic(path, text); !st) {
    return fail("Failed to write project file: " + st.error());
  }
  return success();
}

Status export_csv(const std::vector<CombinationRecord>& records, const std::string& output_path) {
  if (records.empty()) return fail("No records to export");
  std::size_t sections = 0;
  for (const auto& r : records) sections = std::max(sections, r.sections.size());

  auto writer = platform::FileWriter::create(output_path, csv_buffer_size);
  if (!writer) return fail("Failed to create CSV file: " + writer.error());
  if (auto st = writer->write(csv_record(csv_header(records.front(), sections))); !st) {
    return fail("Failed to write CSV headers: " + st.error());
  }
  for (const auto& r : records) {
    if (auto st = writer->write(csv_record(csv_row(r, sections))); !st) {
      return fail("Failed to write CSV row: " + st.error());
    }
  }
  // Only now does the new manifest take the old one's place: a failure or a kill before this
  // leaves the earlier file whole.
  if (auto st = writer->commit(); !st) return fail("Failed to flush CSV: " + st.error());
  return success();
}

Status open_in_finder(const std::string& path) {
  if (auto clean = platform::refuse_nul(path); !clean)
    return fail("Failed to open Explorer: " + clean.error());
  if (auto folder = existing_local_folder(path); !folder)
    return fail("Failed to open Explorer: " + folder.error());
  // xdg-open that finds no way to show the folder ends at once with its reason as exit code;
  // one that has started a file manager may stay with it, and is then left to run.
  auto ended = platform::spawn_detached_settled({"xdg-open", path}, kFileManagerSettle);
  if (!ended) return fail("Failed to open Explorer: " + ended.error());
  if (*ended && !(*ended)->success())
    return fail("Failed to open Explorer: " + xdg_open_failure(**ended) + ": " + path);
  return success();
}

}  // namespace morvale
