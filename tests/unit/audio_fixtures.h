#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tonquel {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the bytes to the file, replacing it.
void write_file(const std::filesystem::path& file, std::string_view contents);

// Writes a script and makes it executable.
void write_executable(const std::filesystem::path& file, std::string_view script);

// A file of this size that takes no disk space: it reads as zeros.
void make_sparse_file(const std::filesystem::path& file, std::uintmax_t size);

// The same pseudo-random bytes for the same seed.
void write_random_bytes(const std::filesystem::path& file, std::size_t size, unsigned seed = 1);

// The ffmpeg built for the project, which makes the fixtures below.
std::filesystem::path bundled_ffmpeg();

// Runs the bundled ffmpeg to make a fixture from these arguments; throws when that fails.
void run_fixture_ffmpeg(const std::vector<std::string>& arguments);

// Fixtures hold a different tone on each side with some white noise, which gives the filters
// highs to work on. Each is made with the bundled ffmpeg and throws when that fails.

// MP3, 44.1 kHz stereo, 128 kb/s, with a PNG cover picture (ffmpeg lists it after the audio).
std::filesystem::path make_tone_mp3(const std::filesystem::path& folder, double seconds,
                                    const std::string& name = "tone.mp3");

// AAC, 44.1 kHz stereo, in an M4A file.
std::filesystem::path make_tone_m4a(const std::filesystem::path& folder, double seconds,
                                    const std::string& name = "tone.m4a");

// M4A with two AAC streams: 44.1 kHz stereo first, then 22.05 kHz mono, which lasts
// second_seconds (as long as the first when that is 0).
std::filesystem::path make_two_stream_m4a(const std::filesystem::path& folder, double seconds,
                                          const std::string& name = "two-streams.m4a", double second_seconds = 0);

// MP4 whose first stream is a PNG picture track and whose second is the AAC audio.
std::filesystem::path make_picture_first_m4a(const std::filesystem::path& folder, double seconds,
                                             const std::string& name = "picture-first.m4a");

// Stereo tone of this rate, encoded and stored as the arguments say ("-c:a", "flac", "-f",
// "mp4"): for the codecs that MP3 and M4A files carry besides MP3 and AAC.
std::filesystem::path make_encoded_tone(const std::filesystem::path& folder, double seconds, const std::string& name,
                                        int sample_rate, const std::vector<std::string>& codec_arguments);

// A loud master, 44.1 kHz stereo: chords under bursts of white noise, a bright song, pushed 8 dB
// beyond full scale into a limiter at full scale, so that its waveform goes beyond full scale
// between the samples. Encoded as the arguments say.
std::filesystem::path make_loud_master(const std::filesystem::path& folder, double seconds, const std::string& name,
                                       const std::vector<std::string>& codec_arguments);

// AAC, 48 kHz, 5.1: a different tone with white noise in each channel.
std::filesystem::path make_surround_m4a(const std::filesystem::path& folder, double seconds,
                                        const std::string& name = "surround.m4a");

// MPEG-1 Layer I, 44.1 kHz mono, 128 kb/s: a tone in one sub-band, frame by frame (ffmpeg has
// no Layer I encoder).
std::filesystem::path make_layer1_mp3(const std::filesystem::path& folder, double seconds,
                                      const std::string& name = "layer1.mp3");

}  // namespace tonquel
