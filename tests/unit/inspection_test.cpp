/*
 * Checks inspect_file on real audio, on paths it must refuse, on names and tags that imitate
 * ffmpeg's report, and on shell scripts that stand in for ffmpeg. The fixture gives each test its
 * own temporary folder and FakeAppContext and points TONQUEL_FFMPEG at the bundled program, until
 * a test chooses another. Tests look at the answer and, in several cases, at the files granted
 * through the context: inspected files are granted, refused ones are not. An error begins with a
 * code such as not_found, which a line feed and the system's reason may follow.
 */
#include "engine/inspection/inspection.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "fake_app_context.h"
#include "isolated_work.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

// 100 MiB, that is 100 * 1024 * 1024 bytes. The limit itself is still accepted, and one byte more
// is refused.
constexpr std::uintmax_t kLargestInput = 104'857'600;

class Inspection : public ::testing::Test {
 protected:
  // Passes the path's own bytes on, so a name that is not valid UTF-8 reaches inspect_file
  // unchanged.
  Outcome<FileInfo> inspect(const std::filesystem::path& file) { return inspect_file(app_, file.string()); }

  // An ffmpeg stand-in that answers the probe with this script body.
  void use_fake_ffmpeg(const std::string& body) {
    const auto fake = temp_.path() / "fake-ffmpeg";
    write_executable(fake, "#!/bin/sh\n" + body);
    // emplace destroys the setting held so far before it builds the new one, so the two never
    // overlap. A test may call this again: the script is written to the same path.
    chosen_ffmpeg_.emplace("TONQUEL_FFMPEG", fake.string());
  }

  TempFolder temp_;
  FakeAppContext app_;

 private:
  std::optional<ScopedEnvironment> chosen_ffmpeg_{std::in_place, "TONQUEL_FFMPEG", bundled_ffmpeg().string()};
};

// What a file must be described as. The sample rate and channels appear twice, as display text and
// as numbers.
struct RealFile {
  std::filesystem::path file;
  std::string name;
  std::string extension;
  std::string codec;
  std::string sample_rate;
  std::string channels;
  int sample_rate_hz;
  int channel_count;
};

TEST_F(Inspection, DescribesRealFiles) {
  // The name keeps its case while the extension is lowered. The files with two streams or a
  // picture first check that the right audio stream is described, and 5.1 has to count as 6
  // channels.
  const std::vector<RealFile> files = {
      {make_tone_mp3(temp_.path(), 2, "Song.MP3"), "Song.MP3", "mp3", "mp3", "44100 Hz", "stereo", 44100, 2},
      {make_tone_m4a(temp_.path(), 2, "tone.M4a"), "tone.M4a", "m4a", "aac", "44100 Hz", "stereo", 44100, 2},
      {make_two_stream_m4a(temp_.path(), 2), "two-streams.m4a", "m4a", "aac", "44100 Hz", "stereo", 44100, 2},
      {make_picture_first_m4a(temp_.path(), 2), "picture-first.m4a", "m4a", "aac", "44100 Hz", "stereo", 44100, 2},
      {make_surround_m4a(temp_.path(), 2), "surround.m4a", "m4a", "aac", "48000 Hz", "5.1", 48000, 6},
  };
  for (const auto& expected : files) {
    SCOPED_TRACE(expected.name);
    auto answer = inspect(expected.file);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const FileInfo& info = answer.value();
    EXPECT_EQ(info.path, expected.file.string());
    EXPECT_EQ(info.name, expected.name);
    EXPECT_EQ(info.extension, expected.extension);
    EXPECT_EQ(info.sizeBytes, std::filesystem::file_size(expected.file));
    // MP3 and AAC store whole frames, so the length is not exactly 2 s.
    EXPECT_NEAR(info.durationSeconds, 2.0, 0.1);
    EXPECT_EQ(info.codec, expected.codec);
    EXPECT_EQ(info.sampleRate, expected.sample_rate);
    EXPECT_EQ(info.channels, expected.channels);
    EXPECT_EQ(info.sampleRateHz, expected.sample_rate_hz);
    EXPECT_EQ(info.channelCount, expected.channel_count);
    EXPECT_TRUE(info.bitRate.ends_with(" kb/s")) << info.bitRate;
  }
  std::vector<std::filesystem::path> inspected;
  for (const auto& file : files) inspected.push_back(file.file);
  // Each success grants its file once, in the order of the calls and under the path that was
  // given.
  EXPECT_EQ(app_.granted_files(), inspected);
}

// The report's duration is the longest stream's; the shown length and the progress go by the
// audio stream that is processed, the first.
TEST_F(Inspection, TheDurationIsThatOfTheProcessedStream) {
  struct Case {
    double first_seconds;
    double second_seconds;
  };
  // Both orders are needed: 2 then 5 would expose an answer that takes the longest stream, 5 then
  // 2 one that takes the shortest or the last.
  for (const Case c : {Case{2, 5}, Case{5, 2}}) {
    SCOPED_TRACE(std::to_string(c.first_seconds) + " s, then " + std::to_string(c.second_seconds) + " s");
    const auto file = make_two_stream_m4a(temp_.path(), c.first_seconds, "two.m4a", c.second_seconds);
    auto answer = inspect(file);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_NEAR(answer.value().durationSeconds, c.first_seconds, 0.05);
  }
}

// Restores the working folder when it goes.
class ScopedWorkingFolder {
 public:
  // The old folder is read in the initializer, before the body changes it. The working folder
  // belongs to the whole process, so it affects relative paths on every thread.
  explicit ScopedWorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // As a local of a test this runs before the fixture is destroyed, so the process has left the
  // temporary folder by the time temp_ goes.
  ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

TEST_F(Inspection, OddPathsReachFfmpegAsTheyStand) {
  const auto song = make_tone_mp3(temp_.path(), 1);
  const auto odd = temp_.path() / "with blanks, 'quotes\" and $HOME;.mp3";
  const auto not_utf8 = temp_.path() / "bad\xFF-name.mp3";
  std::filesystem::copy_file(song, odd);
  std::filesystem::copy_file(song, not_utf8);
  std::filesystem::copy_file(song, temp_.path() / "-dash.mp3");
  std::filesystem::create_symlink(song, temp_.path() / "link.mp3");

  for (const auto& file : {odd, not_utf8, temp_.path() / "link.mp3"}) {
    auto answer = inspect(file);
    ASSERT_TRUE(answer.ok()) << file << ": " << answer.error();
    EXPECT_EQ(answer.value().path, file.string());
    EXPECT_EQ(answer.value().codec, "mp3");
  }
  // The byte FF is not valid UTF-8. The name shown has the replacement character U+FFFD in its
  // place, while the path checked above keeps the byte.
  EXPECT_EQ(inspect(not_utf8).value().name, "bad\xEF\xBF\xBD-name.mp3");
  // The size is that of the link's target, not of the link.
  EXPECT_EQ(inspect(temp_.path() / "link.mp3").value().sizeBytes, std::filesystem::file_size(song));

  // A relative path that begins with a dash still names the input: ffmpeg gets it absolute.
  ScopedWorkingFolder in_temp(temp_.path());
  auto dash = inspect("-dash.mp3");
  ASSERT_TRUE(dash.ok()) << dash.error();
  EXPECT_EQ(dash.value().name, "-dash.mp3");
  EXPECT_EQ(dash.value().codec, "mp3");
}

TEST_F(Inspection, RefusesByNameAndMetadataAlone) {
  const auto& folder = temp_.path();
  write_file(folder / ".mp3", "x");
  write_file(folder / "noext", "x");
  write_file(folder / "song.mp3.txt", "x");
  write_file(folder / "song.", "x");
  write_file(folder / "real.mp3", "x");
  write_file(folder / "empty.mp3", "");
  // One byte over the limit; a sparse file has that size without filling the disk.
  make_sparse_file(folder / "huge.m4a", kLargestInput + 1);
  std::filesystem::create_directory(folder / "x.mp3");
  std::filesystem::create_symlink(folder / "nowhere.mp3", folder / "dangling.mp3");
  // Refusals come before ffmpeg: this one would fail every probe.
  use_fake_ffmpeg("exit 99\n");

  struct Refusal {
    std::string path;
    std::string error;
  };
  // The order of the tests shows in the codes: song.wav does not exist, yet it is unsupported. A
  // name such as .mp3 is all stem and has no extension, and neither has a path ending in two dots.
  // A folder or a dangling link passes the extension test and then counts as not_found. An empty
  // file shares the code too_large with one over the limit. The string with a NUL needs its
  // explicit length, as it would otherwise end at once.
  const std::vector<Refusal> refusals = {
      {(folder / "song.wav").string(), "unsupported"},  // the extension is tested before the file
      {(folder / ".mp3").string(), "unsupported"},
      {(folder / "noext").string(), "unsupported"},
      {(folder / "song.mp3.txt").string(), "unsupported"},
      {(folder / "song.").string(), "unsupported"},
      {(folder / "x.mp3" / "..").string(), "unsupported"},
      {"", "unsupported"},
      {(folder / "song.mp3").string(), "not_found"},
      {(folder / "x.mp3").string(), "not_found"},
      {(folder / "real.mp3").string() + "/", "not_found"},
      {(folder / "dangling.mp3").string(), "not_found"},
      {(folder / "real.mp3").string() + std::string("\0.mp3", 5), "not_found"},  // would stat real.mp3
      {(folder / "empty.mp3").string(), "too_large"},
      {(folder / "huge.m4a").string(), "too_large"},
  };
  for (const auto& [path, error] : refusals) {
    auto answer = inspect_file(app_, path);
    ASSERT_FALSE(answer.ok()) << path;
    EXPECT_EQ(answer.error(), error) << path;
  }
  EXPECT_TRUE(app_.granted_files().empty());
}

// ffmpeg, refused the file, reports no stream at all; the answer says why instead.
TEST_F(Inspection, AFileTheUserMayNotReadSaysWhy) {
  const auto song = temp_.path() / "song.mp3";
  write_file(song, "x");
  // Others may pass through the folder, so only the song's own mode stands in the way.
  std::filesystem::permissions(temp_.path(), std::filesystem::perms(0711));
  std::filesystem::permissions(song, std::filesystem::perms::owner_write);

  // Root can read a file whatever its mode, so the inspection has to run as an ordinary user for
  // the refusal to occur.
  EXPECT_EQ(as_ordinary_user([&] { return wire_text(inspect(song).error()); }), "io_failed\nPermission denied (os error 13)");
}

TEST_F(Inspection, TheLargestAllowedSizeIsAccepted) {
  // A second of MP3 followed by zeros that take no disk space, up to the limit exactly.
  const auto song = make_tone_mp3(temp_.path(), 1, "largest.mp3");
  // Growing a file fills the new part with zeros, so the audio at its start stays readable.
  std::filesystem::resize_file(song, kLargestInput);
  auto answer = inspect(song);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().sizeBytes, kLargestInput);
}

TEST_F(Inspection, RandomBytesAreNoAudio) {
  write_random_bytes(temp_.path() / "noise.m4a", 100'000);
  write_random_bytes(temp_.path() / "short-noise.mp3", 5'000);
  // Given enough bytes, the MP3 reader settles on a stream of 0 channels without a sample rate.
  write_random_bytes(temp_.path() / "noise.mp3", 100'000);
  // Whether ffmpeg finds no stream or one without usable figures, the answer has to be the same
  // code.
  for (const char* name : {"noise.m4a", "short-noise.mp3", "noise.mp3"}) {
    EXPECT_EQ(inspect(temp_.path() / name).error(), "no_audio") << name;
  }
  EXPECT_TRUE(app_.granted_files().empty());
}

// ffmpeg echoes the file's name and its tag names into the report as they are; a line feed in
// them must not forge the report's lines.
TEST_F(Inspection, NamesAndTagsCannotForgeTheReport) {
  const auto song = make_tone_mp3(temp_.path(), 1);
  // After the line feed the name reads like a stream line and a duration of nine hours, both of
  // which a line-by-line reader could take for the report's own.
  const auto forged_name = temp_.path() / "z\nStream #0:0: Audio: fake, 99 Hz, evil\n  Duration: 09:00:00.00\n.mp3";
  std::filesystem::copy_file(song, forged_name);
  const auto tagged = temp_.path() / "tagged.mp3";
  run_fixture_ffmpeg({"-i", song.string(), "-map", "0:a", "-c", "copy", "-metadata",
                      "k\n  Stream #0:0: Audio: injected, 1 Hz, mono\n    x=v", tagged.string()});
  for (const auto& file : {forged_name, tagged}) {
    auto answer = inspect(file);
    // Either outcome will do in this loop: a refusal, or the true figures. What may not appear is
    // a forged codec, rate or duration.
    if (!answer.ok()) {
      EXPECT_EQ(answer.error(), "no_audio") << file;  // a report not to be believed
      continue;
    }
    EXPECT_EQ(answer.value().codec, "mp3") << file;
    EXPECT_EQ(answer.value().sampleRate, "44100 Hz") << file;
    EXPECT_NEAR(answer.value().durationSeconds, 1, 0.1) << file;
  }
  EXPECT_TRUE(inspect(forged_name).ok()) << "the name is known and taken out whole";

  // A file with tags but no audio stays no audio whatever its name says.
  const auto id3_only = temp_.path() / "y\n  Stream #0:0: Audio: fake, 99 Hz, evil\n.mp3";
  // An ID3v2.3 header that announces 10 bytes, followed by 10 zeros of padding. The length is
  // given because the header contains NULs.
  write_file(id3_only, std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, '\0'));
  EXPECT_EQ(inspect(id3_only).error(), "no_audio");
}

TEST_F(Inspection, APathSelectsNoFfmpegProtocol) {
  make_tone_mp3(temp_.path(), 1, "rel.mp3");
  // The lengths tell the two files apart: if file: were taken as a protocol, ffmpeg would open
  // rel.mp3 and report 1 s, while the size came from the file of 3 s.
  make_tone_mp3(temp_.path(), 3, "file:rel.mp3");
  ScopedWorkingFolder in_temp(temp_.path());
  auto answer = inspect("file:rel.mp3");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().sizeBytes, std::filesystem::file_size(temp_.path() / "file:rel.mp3"));
  EXPECT_NEAR(answer.value().durationSeconds, 3, 0.1) << "the duration of the same file";
  // As a protocol this would read the standard input, the null device.
  make_tone_mp3(temp_.path(), 1, "pipe:0.mp3");
  ASSERT_TRUE(inspect("pipe:0.mp3").ok());
  EXPECT_EQ(inspect("pipe:0.mp3").value().codec, "mp3");
}

TEST_F(Inspection, ReadsTheWholeReportWhateverTheExitStatus) {
  const auto song = temp_.path() / "song.mp3";
  write_file(song, "not read by the stand-in");
  // More than a pipe holds before the report, then a failing exit: neither may stop the reading.
  use_fake_ffmpeg("printf '%s\\n' \"$@\" > \"${0%/*}/arguments\"\n"
                  "head -c 300000 /dev/zero | tr '\\0' 'x' >&2\n"
                  "printf '\\n  Duration: 00:01:00.50, bitrate: 99 kb/s\\n' >&2\n"
                  "printf '  Stream #0:0: Audio: fake, 8000 Hz, mono\\n' >&2\n"
                  "exit 3\n");
  auto answer = inspect(song);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value().codec, "fake");
  // 00:01:00.50 is 60 s and a half, which a double holds exactly, so no tolerance is needed.
  EXPECT_EQ(answer.value().durationSeconds, 60.5);
  std::ifstream arguments(temp_.path() / "arguments");
  std::stringstream received;
  received << arguments.rdbuf();
  // The whole argument list is compared. The file: prefix in front of the absolute path is what
  // keeps the rest of the name from selecting a protocol.
  EXPECT_EQ(received.str(), "-hide_banner\n-i\nfile:" + song.string() + "\n");

  // The script ends by a signal here and has no exit status of its own, yet the line it wrote
  // before still counts.
  use_fake_ffmpeg("echo '  Stream #0:0: Audio: killed, 8000 Hz, mono' >&2\nkill -9 $$\n");
  EXPECT_EQ(inspect(song).value().codec, "killed");
}

TEST_F(Inspection, AnFfmpegThatCannotStartIsMissing) {
  const auto song = temp_.path() / "song.mp3";
  write_file(song, "x");
  // The file exists but lacks the execute bit, so starting it fails with error 13 and not with a
  // missing path.
  const auto not_executable = temp_.path() / "ffmpeg-without-exec-bit";
  write_file(not_executable, "#!/bin/sh\n");
  // Lies over the fixture's own setting and is destroyed before it, so the two are undone in
  // reverse order.
  ScopedEnvironment chosen("TONQUEL_FFMPEG", not_executable.string());
  auto answer = inspect(song);
  ASSERT_FALSE(answer.ok());
  // The code stands on the first line and the system's reason on the second.
  EXPECT_EQ(answer.error(), "ffmpeg_missing\nPermission denied (os error 13)");
  EXPECT_TRUE(app_.granted_files().empty());
}

}  // namespace
}  // namespace tonquel
