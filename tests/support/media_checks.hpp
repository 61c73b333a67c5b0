#pragma once
// Looks into rendered files with the real ffprobe and ffmpeg: stream properties and loudness.

#include <filesystem>
#include <map>
#include <string>

namespace morvale::testing {

// "key=value" entries of one stream ("v:0", "a:0") from ffprobe; empty when there is none.
std::map<std::string, std::string> stream_entries(const std::filesystem::path& file,
                                                  const std::string& stream);

// Number of streams of a kind ("video", "audio") in the file.
int stream_count(const std::filesystem::path& file, const std::string& codec_type);

// Mean loudness in dB of the sound between start and start + length seconds (volumedetect);
// about -91 for digital silence.
double mean_volume_db(const std::filesystem::path& file, double start, double length);

}  // namespace morvale::testing
