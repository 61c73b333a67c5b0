#include "ffmpeg/output_placement.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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

Status fits_a_folder(const fs::path& output_path) {
  std::size_t bytes = output_path.filename().native().size();
  if (bytes <= NAME_MAX) return success();
  return fail("The output file name is " + std::to_string(bytes) +
              " bytes long; a file name holds at most " + std::to_string(NAME_MAX));
}

Result<std::shared_ptr<OutputFolder>> OutputFolder::open(const std::string& output_dir,
                                                         bool create) {
  auto folder = platform::open_checked_folder(output_dir, create);
  if (!folder) return fail("Failed to create output directory: " + folder.error());
  auto shared = std::make_shared<const platform::OpenFolder>(std::move(folder).value());
  return std::shared_ptr<OutputFolder>(new OutputFolder(std::move(shared), output_dir));
}

Result<std::optional<FileIdentity>> OutputFolder::existing(const std::string& name) const {
  const fs::path relative(name);
  std::shared_ptr<const platform::OpenFolder> folder = root_;
  if (relative.has_parent_path()) {
    auto below = platform::open_checked_folder_if_there(*root_, relative.parent_path());
    if (!below) return fail("Failed to create output directory: " + below.error());
    if (!*below) return std::optional<FileIdentity>();  // nothing made there yet
    folder = std::make_shared<const platform::OpenFolder>(std::move(**below));
  }
  struct stat st {};
  if (::fstatat(folder->fd(), relative.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(st.st_mode))
    return std::optional<FileIdentity>();
  return std::optional<FileIdentity>(FileIdentity{st.st_dev, st.st_ino});
}

void OutputFolder::confirm(std::map<std::string, FileIdentity> asked) {
  std::lock_guard lock(mutex_);
  asked_ = std::move(asked);
}

Result<std::shared_ptr<const platform::OpenFolder>> OutputFolder::folder_of(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  if (auto known = below_.find(dir); known != below_.end()) return known->second;
  std::shared_ptr<const platform::OpenFolder> shared = root_;
  if (!dir.empty()) {
    auto opened = platform::open_checked_folder(*root_, dir, true);
    if (!opened) return fail("Failed to create output directory: " + opened.error());
    shared = std::make_shared<const platform::OpenFolder>(std::move(opened).value());
  }
  // Scratch files of a program that was killed mid-run would stay in the folder for good; each
  // folder the run writes into is cleaned before its first render.
  platform::remove_stale_scratch_files(*shared);
  below_.emplace(dir, shared);
  return shared;
}

Status OutputFolder::open_folder_of(const std::string& name) {
  auto folder = folder_of(fs::path(name).parent_path());
  if (!folder) return std::move(folder).take_error();
  return success();
}

Result<OutputSlot> OutputFolder::slot(const std::string& name) {
  const fs::path relative(name);
  auto folder = folder_of(relative.parent_path());
  if (!folder) return std::move(folder).take_error();
  OutputSlot slot{std::move(folder).value(), relative.filename().string(), std::nullopt};
  struct stat st {};
  const bool taken = ::fstatat(slot.folder->fd(), slot.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (taken && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))
    return fail("not a regular file: " + (fs::path(shown_) / relative).string());
  std::lock_guard lock(mutex_);
  if (asked_) {
    if (auto it = asked_->find(name); it != asked_->end()) slot.confirmed = it->second;
  } else if (taken) {
    slot.confirmed = FileIdentity{st.st_dev, st.st_ino};
  }
  return slot;
}

Result<RenderScratch> create_render_scratch(const OutputSlot& slot) {
  auto scratch = platform::ScratchFile::create(slot.folder, scratch_ending_for(slot.name));
  // The folder is named: a read-only or full one is something the user can see to.
  if (!scratch)
    return fail("Failed to create the output file in " +
                absolute_text(slot.folder->path().string()) + ": " + scratch.error());
  return RenderScratch{std::move(scratch).value(), slot};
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

namespace {

Error not_confirmed(const fs::path& output_path) {
  return fail("Not replacing " + output_path.string() +
              ": it is not a file confirmed to be replaced");
}

// The scratch file takes its slot's name: over the confirmed file, carrying over its read and
// write bits, or onto a name that holds nothing. False: the name holds another file, left as it
// is.
Result<bool> take_the_name(RenderScratch& scratch) {
  const OutputSlot& slot = scratch.slot;
  struct stat there {};
  if (::fstatat(slot.folder->fd(), slot.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(platform::os_error_text(errno));
    return scratch.file.move_to_free_name(slot.name);  // false: a file came there meanwhile
  }
  if (!slot.confirmed || FileIdentity{there.st_dev, there.st_ino} != *slot.confirmed) return false;
  if (S_ISREG(there.st_mode) && ::fchmod(scratch.file.fd(), there.st_mode & 0664) != 0)
    return fail(platform::os_error_text(errno));
  // Another file may take the name between that look and the move: only the confirmed one is
  // replaced even then.
  return scratch.file.move_over(slot.name, there);
}

}  // namespace

Result<RenderedFile> move_into_place(RenderScratch& scratch, const fs::path& ffprobe_path,
                                     const fs::path& output_path) {
  platform::ScratchFile& file = scratch.file;
  // A clip that is only sound (an mp3 with cover art, say) gives a file without any picture,
  // which ffmpeg writes without complaint.
  RenderedFile file_facts;
  // A render as ffmpeg writes it tells both facts in its own index, at no ffprobe run; only a
  // file laid out otherwise, or without a picture, is probed. The index is read through the open
  // file, whatever its name has come to stand for.
  file_facts.duration_secs = mp4_length_with_picture("/dev/fd/" + std::to_string(file.fd()));
  if (!file_facts.duration_secs) {
    ClipProbeOutcome probed = probe_clip(ffprobe_path, file.path().string());
    if (probed.info) {
      file_facts.duration_secs = probed.info->duration_secs;
    } else if (probed.no_video_stream) {
      file.discard();
      return fail(
          "The rendered file has no video stream: none of the combination's clips holds "
          "a picture");
    }
  }
  auto moved = take_the_name(scratch);
  if (!moved || !*moved) file.discard();
  if (!moved) return fail("Failed to move the rendered file into place: " + moved.error());
  if (!*moved) return not_confirmed(output_path);
  (void)file.close();
  return file_facts;
}

}  // namespace morvale
