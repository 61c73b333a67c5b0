#pragma once
// Where a render's file lives until it is known good, and how it takes the output's place: a
// scratch file this program makes in the output's opened folder, the poster step through a
// second one, and the move over the output once the file holds a picture. Until that move an
// earlier file at the output path is left as it was. Every function blocks its calling thread
// (a worker, never the GTK thread); calls for different outputs may run at the same time, and
// one scratch file is used from one thread at a time.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/result.hpp"
#include "platform/scratch.hpp"

namespace morvale {

// Which file a name held when the run looked, so that a file put there since is told from it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Where one output goes: its folder, open, its name there, and the file that name held when the
// run was confirmed (none: nothing there may be replaced).
struct OutputSlot {
  std::shared_ptr<const platform::OpenFolder> folder;
  std::string name;
  std::optional<FileIdentity> confirmed;
};

// The output folder of one run, opened once, level by level from "/" under the rule for links
// in folders others can write (platform/walk): the question which files a run would replace,
// every render's scratch file, the poster step and every move into place work relative to it
// and to the sub-folders (from names holding a separator) opened from it, whatever is swapped
// into its path afterwards. Safe from any thread.
class OutputFolder {
 public:
  // The folder at output_dir (an absolute path), made with its missing parents when create is
  // set; without, a folder that is not there is none. Failure: "Failed to create output
  // directory: " and the rule's or the system's text.
  static Result<std::shared_ptr<OutputFolder>> open(const std::string& output_dir, bool create);

  // What the name (relative to this folder, as the run names its files) holds now: a file or a
  // link, whatever it points to; none for nothing or a folder. Creates nothing. Failure: the
  // text open() gives, for a sub-folder on the way that the rule refuses.
  Result<std::optional<FileIdentity>> existing(const std::string& name) const;

  // From now on a name may replace only the file it held when the question was asked, as found
  // by existing(); without this call, whatever a name holds when its slot is made.
  void confirm(std::map<std::string, FileIdentity> asked);

  // The slot of one output: the folder it lies in (this one, or a sub-folder made when missing),
  // opened under the rule once per run, with the scratch files a killed run left there removed
  // first. Failure: the
  // text open() gives, or "not a regular file: {path}" for a FIFO, a device or a socket at the
  // name.
  Result<OutputSlot> slot(const std::string& name);
  // Only the folder part of slot(), so that a refused folder can stop a run before it starts.
  Status open_folder_of(const std::string& name);

 private:
  OutputFolder(std::shared_ptr<const platform::OpenFolder> root, std::string shown)
      : root_(std::move(root)), shown_(std::move(shown)) {}
  Result<std::shared_ptr<const platform::OpenFolder>> folder_of(const std::filesystem::path& dir);

  std::shared_ptr<const platform::OpenFolder> root_;
  std::string shown_;  // output_dir as given, for texts
  std::mutex mutex_;
  // The folders slots were made in, by their path below this one ("" for this one).
  std::map<std::filesystem::path, std::shared_ptr<const platform::OpenFolder>> below_;
  std::optional<std::map<std::string, FileIdentity>> asked_;
};

// The move into place would refuse a name longer than a folder holds, but only after the whole
// render: "The output file name is {N} bytes long; a file name holds at most 255" says so first.
Status fits_a_folder(const std::filesystem::path& output_path);

// A render's scratch file and the place it is to take.
struct RenderScratch {
  platform::ScratchFile file;
  OutputSlot slot;
};

// A scratch file made in the slot's folder whose name ends in ".part" and the output's extension
// in lower case when that is a render container, else ".part.mp4". Failure: "Failed to create
// the output file in {folder}: " and the system's text.
Result<RenderScratch> create_render_scratch(const OutputSlot& slot);

// The muxer ffmpeg is told for the output's scratch file, the one that file's ending names
// ("ipod", "mov", "matroska", "avi", else "mp4"): ffmpeg writes it through a descriptor and
// never sees the name.
std::string scratch_muxer(const std::filesystem::path& output_path);

// The tools' messages name the files they wrote, which are scratch files the user never sees: the
// text with each of the names (as given and made absolute) and the first two descriptors a tool
// is handed (/dev/fd/3, /dev/fd/4) replaced by the output's absolute path.
std::string naming_the_output(std::string text, const std::vector<std::string>& scratch_names,
                              const std::filesystem::path& output_path);

// The poster step: ffmpeg puts the image into the rendered file as its poster, writing a second
// scratch file (the render's ending and ".tmp.mp4") that then takes the render's name and
// stands for it. A cancel stops it as embed_thumbnail says. Failure: the step's text,
// naming the output; the render then stands as it was, without a poster.
Status embed_poster(const std::filesystem::path& ffmpeg_path, platform::ScratchFile& render,
                    const std::string& image_path, const std::filesystem::path& output_path,
                    const std::atomic<bool>* cancel_flag);

// What a successful job leaves: its file in place, and that file's length as probed (absent
// when the probe could not tell).
struct RenderedFile {
  std::optional<double> duration_secs;
};

// Checks the rendered scratch file for a picture, learns its length as ffprobe reports it (read
// from the file's MP4 index, or probed with ffprobe when that cannot tell), moves it onto its
// slot's name and closes it. Only the confirmed file is replaced, carrying over its owner's and
// group's read and write bits and the others' read bit; a name that holds any other file is left
// as it is. Failures, with the scratch file removed: "The rendered file has no video stream:
// none of the combination's clips holds a picture", "Not replacing {output}: it is not a file
// confirmed to be replaced", or "Failed to move the rendered file into place: " and the system's
// text.
Result<RenderedFile> move_into_place(RenderScratch& scratch,
                                     const std::filesystem::path& ffprobe_path,
                                     const std::filesystem::path& output_path);

}  // namespace morvale
