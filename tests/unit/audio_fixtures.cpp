/*
 * Makes the files the tests work on: audio encoded by the bundled ffmpeg, pictures and MPEG frames
 * assembled byte by byte, and plain, sparse or random files. The ffmpeg makers follow one path: a
 * helper builds the arguments of a synthetic input, operator+ appends codec and output arguments,
 * and run_fixture_ffmpeg runs the command and throws if it fails. Each maker writes into the
 * folder it is given and returns the path of the result. Noise and random bytes come from fixed
 * seeds; only the names of temporary folders differ from run to run.
 */
#include "audio_fixtures.h"

#include <array>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "process_runner.h"

namespace tonquel {

// The common options come first: -nostdin keeps ffmpeg from reading the test's own input, and -y
// overwrites an existing file instead of asking. On failure the exception carries ffmpeg's error
// text.
void run_fixture_ffmpeg(const std::vector<std::string>& arguments) {
  ProcessCommand command;
  command.program = bundled_ffmpeg();
  command.arguments = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  const auto finished = run_to_end(command);
  if (finished.status != 0) throw std::runtime_error("ffmpeg could not make a fixture:\n" + finished.error);
}

namespace {

std::string seconds_text(double seconds) { return std::to_string(seconds); }

// A lavfi input: two tones and two noise sources merged into a stereo signal.
std::vector<std::string> stereo_tone_input(double seconds, int sample_rate) {
  const std::string common = ":r=" + std::to_string(sample_rate) + ":d=" + seconds_text(seconds);
  // amerge numbers the channels in the order of its inputs, so the left side becomes the 440 Hz
  // tone with the first noise and the right side the 660 Hz tone with the second.
  return {"-f", "lavfi", "-i",
          "sine=f=440" + common + "[a];sine=f=660" + common + "[b];anoisesrc=a=0.5:s=1" + common +
              "[c];anoisesrc=a=0.5:s=2" + common +
              "[d];[a][b][c][d]amerge=inputs=4,pan=stereo|c0=0.6*c0+0.1*c2|c1=0.6*c1+0.1*c3[out0]"};
}

// Chords of five tones and sixteenth-note bursts of noise, together peaking at about -3 dBFS.
// random() starts from the same state in every expression, so each side seeds its own.
std::vector<std::string> bright_song_input(double seconds) {
  const std::string chords =
      "0.09*(sin(2*PI*110*t)+sin(2*PI*220*t)+sin(2*PI*277.2*t)+sin(2*PI*329.6*t)+sin(2*PI*440*t))";
  const auto side = [&chords](int seed) {
    // Register 0 holds the state of random(0): it is set to the seed at sample 0 and kept from
    // then on. The noise restarts every 0.125 s, eight times a second, and decays fast: after 0.1
    // s the factor is exp(-3), about 0.05.
    return "st(0,if(n,ld(0)," + std::to_string(seed) + "));" + chords +
           "+0.35*(2*random(0)-1)*exp(-30*mod(t,0.125))";
  };
  return {"-f", "lavfi", "-i",
          "aevalsrc=exprs='" + side(1) + "|" + side(2) + "':s=44100:d=" + seconds_text(seconds)};
}

std::vector<std::string> mono_tone_input(double seconds, int sample_rate) {
  return {"-f", "lavfi", "-i", "sine=f=330:r=" + std::to_string(sample_rate) + ":d=" + seconds_text(seconds)};
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char byte : bytes) {
    // Without the cast, a char above 0x7F could be sign-extended and disturb the upper bits of the
    // sum.
    crc ^= static_cast<unsigned char>(byte);
    // 0 - (crc & 1) is all ones if the lowest bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// The checksum that ends a zlib stream. For the single byte "a" (97), a becomes 98 and b becomes
// 98, which gives 0x00620062.
std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (char byte : bytes) {
    a = (a + static_cast<unsigned char>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void append_big_endian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data.
void append_png_chunk(std::string& png, std::string_view type, std::string_view data) {
  append_big_endian(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + std::string(data);
  png += typed;
  append_big_endian(png, crc32(typed));
}

// A 16 x 16 RGB picture in a PNG whose pixels sit in one uncompressed deflate block: the
// bundled ffmpeg has no picture source of its own to make one.
std::string cover_png() {
  constexpr std::uint32_t kSide = 16;
  std::string pixels;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    pixels += '\0';  // no row filter
    for (std::uint32_t x = 0; x < kSide; ++x) {
      pixels += static_cast<char>(0xF0);
      pixels += static_cast<char>(x * 16);
      pixels += static_cast<char>(y * 16);
    }
  }
  std::string header;
  append_big_endian(header, kSide);
  append_big_endian(header, kSide);
  // The length is given because the text holds NUL bytes, at the first of which the string would
  // otherwise end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  // 16 rows of 1 + 48 bytes make 784, well within the 65535 that one stored block can hold.
  const auto length = static_cast<std::uint16_t>(pixels.size());
  std::string deflated = "\x78\x01\x01";  // zlib header, then the one final stored block
  // A stored block gives its length and then the complement, low byte first, unlike the big-endian
  // numbers around it: 784 is 0x0310, written 10 03 and then EF FC.
  for (std::uint16_t half : {length, static_cast<std::uint16_t>(~length)}) {
    deflated += static_cast<char>(half & 0xFF);
    deflated += static_cast<char>(half >> 8);
  }
  deflated += pixels;
  // Taken over the uncompressed bytes, the filter byte of each row included.
  append_big_endian(deflated, adler32(pixels));

  std::string png = "\x89PNG\r\n\x1a\n";
  append_png_chunk(png, "IHDR", header);
  append_png_chunk(png, "IDAT", deflated);
  append_png_chunk(png, "IEND", "");
  return png;
}

// An intermediate input for ffmpeg, removed once the fixture is made.
class ScratchFile {
 public:
  ScratchFile(std::filesystem::path path, std::string_view contents) : path_(std::move(path)) {
    write_file(path_, contents);
  }
  // Also runs when ffmpeg fails and throws, so no scratch file is left in the folder; a failed
  // removal is ignored, since a destructor must not throw.
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // A copy would remove the file while the other object still names it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Takes the first list by value, so a chain of several + keeps extending one temporary list
// instead of copying it at each step.
std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

TempFolder::TempFolder() {
  // A random name, created exclusively: create_directory answers false for an existing one.
  std::random_device seed;
  std::mt19937_64 random(seed());
  // Only a name that already exists as a folder leads to another try; other errors are thrown by
  // create_directory itself.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("tonquel-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists), "no fresh test folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view contents) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Flushing here brings out errors that the buffer would hide until the destructor, where they go
  // unnoticed. A file that could not be opened fails the same check.
  if (!stream.flush()) throw std::runtime_error("cannot write " + file.string());
}

void write_executable(const std::filesystem::path& file, std::string_view script) {
  write_file(file, script);
  // Replaces the mode as a whole: the owner may read, write and run the file, the group may read
  // and run it, others nothing.
  std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

void make_sparse_file(const std::filesystem::path& file, std::uintmax_t size) {
  write_file(file, "");
  // Growing an empty file writes no data: it reads as zeros and, where the file system supports
  // holes, takes up next to no space.
  std::filesystem::resize_file(file, size);
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform.
void write_random_bytes(const std::filesystem::path& file, std::size_t size, unsigned seed) {
  std::mt19937 source(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(source() & 0xFF);
  write_file(file, bytes);
}

std::filesystem::path bundled_ffmpeg() { return TONQUEL_TEST_FFMPEG; }

std::filesystem::path make_tone_mp3(const std::filesystem::path& folder, double seconds, const std::string& name) {
  const auto output = folder / name;
  const ScratchFile cover(folder / (name + ".cover.png"), cover_png());
  // The generated sound is input 0 and the picture input 1, hence the maps 1:v and 0:a. The cover
  // file must exist until this call returns.
  run_fixture_ffmpeg(stereo_tone_input(seconds, 44100) +
             std::vector<std::string>{"-i", cover.path(), "-map", "1:v", "-map", "0:a", "-c:v", "copy",
                                      "-disposition:v", "attached_pic", "-c:a", "libmp3lame", "-b:a", "128k",
                                      "-id3v2_version", "3", "-f", "mp3", output.string()});
  return output;
}

std::filesystem::path make_tone_m4a(const std::filesystem::path& folder, double seconds, const std::string& name) {
  const auto output = folder / name;
  run_fixture_ffmpeg(stereo_tone_input(seconds, 44100) +
             std::vector<std::string>{"-c:a", "aac", "-b:a", "128k", "-f", "ipod", output.string()});
  return output;
}

std::filesystem::path make_two_stream_m4a(const std::filesystem::path& folder, double seconds,
                                          const std::string& name, double second_seconds) {
  const auto output = folder / name;
  // A second length of zero or less means "as long as the first". The two streams also differ in
  // channels and sample rate: stereo at 44100 Hz, then mono at 22050 Hz.
  run_fixture_ffmpeg(stereo_tone_input(seconds, 44100) +
                     mono_tone_input(second_seconds > 0 ? second_seconds : seconds, 22050) +
             std::vector<std::string>{"-map", "0:a", "-map", "1:a", "-c:a", "aac", "-f", "ipod", output.string()});
  return output;
}

std::filesystem::path make_encoded_tone(const std::filesystem::path& folder, double seconds, const std::string& name,
                                        int sample_rate, const std::vector<std::string>& codec_arguments) {
  const auto output = folder / name;
  // The codec arguments stand between the input and the output name, where ffmpeg takes them as
  // output options; unless they name a format, the file extension decides it.
  run_fixture_ffmpeg(stereo_tone_input(seconds, sample_rate) + codec_arguments + std::vector<std::string>{output.string()});
  return output;
}

std::filesystem::path make_loud_master(const std::filesystem::path& folder, double seconds, const std::string& name,
                                       const std::vector<std::string>& codec_arguments) {
  const auto output = folder / name;
  // Peaks near -3 dBFS raised by 11 dB would reach about +8 dBFS; the limiter holds them at full
  // scale. Its automatic levelling is off, so it does not change the gain again.
  run_fixture_ffmpeg(bright_song_input(seconds) +
                     std::vector<std::string>{"-af", "volume=11dB,alimiter=limit=1:level=disabled:latency=1"} +
                     codec_arguments + std::vector<std::string>{output.string()});
  return output;
}

std::filesystem::path make_surround_m4a(const std::filesystem::path& folder, double seconds, const std::string& name) {
  const auto output = folder / name;
  std::string channels;
  int seed = 0;
  // One tone for each channel in the order of the 5.1 layout, whose fourth is the low-frequency
  // channel, hence 55 Hz there. Tone and noise add up to at most 0.6, so nothing clips.
  for (const int hz : {220, 330, 440, 55, 550, 660}) {
    if (!channels.empty()) channels += "|";
    channels += "0.5*sin(2*PI*" + std::to_string(hz) + "*t)+0.1*(2*random(" + std::to_string(seed++) + ")-1)";
  }
  run_fixture_ffmpeg({"-f", "lavfi", "-i", "aevalsrc=exprs='" + channels + "':c=5.1:s=48000:d=" + seconds_text(seconds),
                      "-c:a", "aac", "-b:a", "384k", "-f", "ipod", output.string()});
  return output;
}

std::filesystem::path make_layer1_mp3(const std::filesystem::path& folder, double seconds, const std::string& name) {
  // 384 samples a frame; at 128 kb/s and 44.1 kHz a frame without padding has 34 slots of 4 bytes.
  constexpr int kFrameBytes = 34 * 4;
  constexpr int kSubBand = 2;  // 1.4 to 2.1 kHz
  std::string file;
  // Rounded down to whole frames: one second gives 114 frames, or 15504 bytes, slightly less than
  // asked for.
  const int frames = static_cast<int>(seconds * 44100 / 384);
  for (int frame = 0; frame < frames; ++frame) {
    std::string bits;
    // Appends the value as binary digits, highest bit first, one character for each bit; the frame
    // is packed into bytes at the end.
    const auto put = [&bits](unsigned value, int count) {
      for (int bit = count - 1; bit >= 0; --bit) bits += ((value >> bit) & 1) ? '1' : '0';
    };
    put(0xFFF, 12);  // sync
    put(1, 1);       // MPEG-1
    put(3, 2);       // Layer I
    put(1, 1);       // no CRC
    put(4, 4);       // 128 kb/s
    put(0, 2);       // 44.1 kHz
    put(0, 2);       // no padding, private bit
    put(3, 2);       // mono
    put(0, 6);       // mode extension, copyright, original, emphasis
    // Bands with an allocation of 0 take up no further bits, so a single scale factor and the
    // samples of one band follow.
    for (int band = 0; band < 32; ++band) put(band == kSubBand ? 3 : 0, 4);  // 4 bits a sample
    put(8, 6);                                                                 // scale factor
    // The codes swing between a high and a low value, so that the band carries a signal instead of
    // silence.
    for (int sample = 0; sample < 12; ++sample) put(sample % 2 ? 0x2 : 0xD, 4);
    // Only 214 of the 1088 bits are used so far. The frame must have its full length, because a
    // decoder works out from the header where the next one starts.
    bits.resize(kFrameBytes * 8, '0');
    for (std::size_t at = 0; at < bits.size(); at += 8) {
      file += static_cast<char>(std::stoi(bits.substr(at, 8), nullptr, 2));
    }
  }
  const auto output = folder / name;
  write_file(output, file);
  return output;
}

// The order of the -map arguments sets the order of the streams: the picture becomes stream 0 and
// the sound stream 1, so whoever takes the first stream for audio gets the picture.
std::filesystem::path make_picture_first_m4a(const std::filesystem::path& folder, double seconds,
                                             const std::string& name) {
  const auto output = folder / name;
  const ScratchFile cover(folder / (name + ".cover.png"), cover_png());
  // As a plain picture track (no cover disposition) the picture keeps the first place.
  run_fixture_ffmpeg(stereo_tone_input(seconds, 44100) +
             std::vector<std::string>{"-i", cover.path(), "-map", "1:v", "-map", "0:a", "-c:v", "copy", "-c:a",
                                      "aac", "-f", "mp4", output.string()});
  return output;
}

}  // namespace tonquel
