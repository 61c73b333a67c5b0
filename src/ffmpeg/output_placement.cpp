#include "ffmpeg/output_placement.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>
#include <system_error>

#include "ffmpeg/containers.hpp"
#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/mp4_index.hpp"
#include "ffmpeg/render_run.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

// ".part" and the target's container extension in lower case, or ".part.mp4".
std::string scratch_ending_for(const fs::path& target) {
  std::string extension = target.extension().string();
  if (!is_render_container(extension)) extension = ".mp4";
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ".part" + extension;
}

// The muxer ffmpeg picks for a scratch name's ending: it writes through /dev/fd/3 and never
// sees the name.
std::string muxer_for(const std::string& ending) {
  static const std::pair<const char*, const char*> muxers[] = {
      {".part.m4v", "ipod"}, {".part.mov", "mov"}, {".part.mkv", "matroska"}, {".part.avi", "avi"}};
  for (const auto& [known, muxer] : muxers)
    if (ending == known) return muxer;
  return "mp4";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

Status create_output_folder(const fs::path& output_path) {
  fs::path folder = output_path.parent_path();
  if (folder.empty()) return success();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Failed to create output directory: " + platform::os_error_text(ec));
  return success();
}

Status fits_a_folder(const fs::path& output_path) {
  std::size_t bytes = output_path.filename().native().size();
  if (bytes <= NAME_MAX) return success();
  return fail("The output file name is " + std::to_string(bytes) +
              " bytes long; a file name holds at most " + std::to_string(NAME_MAX));
}

Result<platform::ScratchFile> create_render_scratch(const fs::path& output_path) {
  if (auto made = create_output_folder(output_path); !made) return std::move(made).take_error();
  // The folder is named: a read-only or full one is something the user can see to.
  const std::string failed = "Failed to create the output file in " +
                             absolute_text(output_path.parent_path().string()) + ": ";
  auto folder = platform::open_folder(output_path.parent_path());
  if (!folder) return fail(failed + folder.error());
  auto scratch = platform::ScratchFile::create(
      std::make_shared<const platform::OpenFolder>(std::move(folder).value()),
      scratch_ending_for(output_path));
  if (!scratch) return fail(failed + scratch.error());
  return scratch;
}

std::string scratch_muxer(const fs::path& output_path) {
  return muxer_for(scratch_ending_for(output_path));
}

std::string naming_the_output(std::string text, const std::vector<std::string>& scratch_names,
                              const fs::path& output_path) {
  const std::string shown = absolute_text(output_path.string());
  std::vector<std::string> all = {platform::inherited_fd_path(1), platform::inherited_fd_path(0)};
  for (const std::string& name : scratch_names) all.insert(all.end(), {absolute_text(name), name});
  for (const std::string& name : all) replace_all(text, name, shown);
  return text;
}

Status embed_poster(const fs::path& ffmpeg_path, platform::ScratchFile& render,
                    const std::string& image_path, const fs::path& output_path,
                    const std::atomic<bool>* cancel_flag) {
  auto poster =
      platform::ScratchFile::create(render.folder(), scratch_ending_for(output_path) + ".tmp.mp4");
  if (!poster) return fail("Failed to spawn ffmpeg for thumbnail: " + poster.error());
  Status embedded = embed_thumbnail(ffmpeg_path, render.fd(), image_path, poster->fd(),
                                    absolute_text(output_path.parent_path().string()), cancel_flag);
  if (embedded) {
    if (auto moved = poster->replace(render); !moved)
      embedded = fail("Failed to replace video with thumbnailed version: " + moved.error());
  }
  if (embedded) return embedded;
  return fail(naming_the_output(embedded.error(), {poster->path().string(), render.path().string()},
                                output_path));
}

Result<RenderedFile> move_into_place(platform::ScratchFile& file, const fs::path& ffprobe_path,
                                     const fs::path& output_path) {
  // A clip that is only sound (an mp3 with cover art, say) gives a file without any picture,
  // which ffmpeg writes without complaint.
  RenderedFile file_facts;
  // A render as ffmpeg writes it tells both facts in its own index, at no ffprobe run; only a
  // file laid out otherwise, or without a picture, is probed. The index is read through the open
  // file, whatever its name has come to stand for.
  file_facts.duration_secs = mp4_length_with_picture("/dev/fd/" + std::to_string(file.fd()));
  if (!file_facts.duration_secs) {
    auto probed = probe_clip_info(ffprobe_path, file.path().string());
    if (probed) {
      file_facts.duration_secs = probed->duration_secs;
    } else if (probed.error() == "No video stream found") {
      file.discard();
      return fail(
          "The rendered file has no video stream: none of the combination's clips holds "
          "a picture");
    }
  }
  if (auto moved = file.move_to(output_path.filename().string()); !moved) {
    file.discard();
    return fail("Failed to move the rendered file into place: " + moved.error());
  }
  (void)file.close();
  return file_facts;
}

}  // namespace morvale
