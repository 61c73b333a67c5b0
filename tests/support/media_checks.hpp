#pragma once
// Looks into rendered files with the real ffprobe and ffmpeg: stream properties and loudness.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace morvale::testing {

// "key=value" entries of one stream ("v:0", "a:0") from ffprobe; empty when there is none.
std::map<std::string, std::string> stream_entries(const std::filesystem::path& file,
                                                  const std::string& stream);

// Number of streams of a kind ("video", "audio") in the file.
int stream_count(const std::filesystem::path& file, const std::string& codec_type);

// Mean loudness in dB of the sound between start and start + length seconds (volumedetect);
// about -91 for digital silence.
double mean_volume_db(const std::filesystem::path& file, double start, double length);

// The same, of only what lies near one frequency (two narrow band-passes in a row), so that two
// tones of different pitch in one file can be measured apart.
double band_volume_db(const std::filesystem::path& file, double start, double length, int hz);

// The highest sample of the whole sound, in dB against full scale (astats).
double peak_level_db(const std::filesystem::path& file);

// The decoded sound as mono 44100 Hz samples.
std::vector<float> mono_samples(const std::filesystem::path& file);

// What each decoded picture frame of a render of counting clips (fixtures' make_counting_clip)
// shows: the number it carries and whether it is the marked frame.
struct FrameMark {
  int number = 0;
  bool marked = false;
  friend bool operator==(const FrameMark&, const FrameMark&) = default;
  friend std::ostream& operator<<(std::ostream& os, const FrameMark& m) {
    return os << m.number << (m.marked ? "*" : "");
  }
};
std::vector<FrameMark> frame_marks(const std::filesystem::path& file);

}  // namespace morvale::testing
