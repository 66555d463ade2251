#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "bridge/page_events.h"
#include "base/error_text.h"
#include "engine/job/job_state.h"
#include "decoded_audio.h"
#include "engine/ffmpeg/error_tail.h"
#include "engine/job/processing_job.h"
#include "engine/preview/preview_job.h"
#include "fake_app_context.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

// A stereo tone of exactly this many samples at 44.1 kHz, encoded as the arguments say.
std::filesystem::path tone_of_samples(const std::filesystem::path& folder, int samples, const std::string& name,
                                      const std::vector<std::string>& codec_arguments) {
  const auto output = folder / name;
  // The sine source has no end of its own, so atrim sets the length. end_sample is the first
  // sample dropped: 47 keeps samples 0 to 46.
  std::vector<std::string> arguments{"-f", "lavfi", "-i",
                                     "sine=frequency=3000:sample_rate=44100,aformat=channel_layouts=stereo", "-af",
                                     "atrim=end_sample=" + std::to_string(samples)};
  // ffmpeg applies options to the next file named, so the codec arguments must stand after the
  // input and before the output.
  arguments.insert(arguments.end(), codec_arguments.begin(), codec_arguments.end());
  arguments.push_back(output.string());
  run_fixture_ffmpeg(arguments);
  return output;
}

class ShortSong : public ::testing::Test {
 protected:
  ShortSong() { app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache")); }

  Outcome<std::filesystem::path> process(const std::filesystem::path& song, unsigned cores) {
    auto answer = run_job(app, state, song.string(), "gentle", cores, progress_events(app));
    if (!answer.ok()) return Outcome<std::filesystem::path>::failure(answer.error());
    return Outcome<std::filesystem::path>::success(answer.value().outputPath);
  }

  // Works in two steps as the preview does: the prepared source is what the renderer takes, and a
  // failure of either step comes back as this function's error. The output lies directly in the
  // temporary folder, outside the cache, for example as preview-2.flac.
  Outcome<std::filesystem::path> preview(const std::filesystem::path& song, unsigned cores) {
    auto source = prepare_preview(app, state, song.string(), {}, ProcessPriority::normal);
    if (!source.ok()) return Outcome<std::filesystem::path>::failure(source.error());
    const auto output = temp.path() / ("preview-" + std::to_string(cores) + ".flac");
    auto written = render_preview(app, state, source.value(), "gentle", output, cores, ProcessPriority::normal);
    if (!written.ok()) return Outcome<std::filesystem::path>::failure(written.error());
    return Outcome<std::filesystem::path>::success(output);
  }

  // Every file the runs left: in the jobs folder, and previews.
  std::vector<std::filesystem::path> left_files() const {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path() / "cache", ignored)) {
      const auto extension = entry.path().extension();
      if (extension == ".mp3" || extension == ".m4a" || extension == ".flac" || extension == ".wav") files.push_back(entry.path());
    }
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      if (entry.path().extension() == ".flac") files.push_back(entry.path());
    }
    return files;
  }

  TempFolder temp;
  FakeAppContext app;
  JobState state;
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
};

// A song of a few thousand samples comes out whole and the same on one core as on several,
// where the job would otherwise run in stages; one whose result would hold no audio at all is
// one clear error, and leaves nothing behind.
TEST_F(ShortSong, GivesTheSingleGraphsResultOrOneClearErrorOnEveryPath) {
  // Whether the song gives a result of its own length, or the error, on the job's path and on
  // the preview's alike.
  struct Case {
    std::filesystem::path song;
    bool gives_result;
  };
  const Case cases[] = {
      {tone_of_samples(temp.path(), 6000, "6000 samples.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}), true},
      {tone_of_samples(temp.path(), 6000, "6000 samples.m4a", {"-c:a", "aac", "-f", "ipod"}), true},
      {tone_of_samples(temp.path(), 100, "100 samples.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}), true},
      // The preset's filters hold back every sample: the encoder of the preview's FLAC still
      // writes a file, which is no preview.
      {tone_of_samples(temp.path(), 47, "47 samples.mp3", {"-c:a", "libmp3lame", "-q:a", "2"}), false},
      {tone_of_samples(temp.path(), 1, "no samples.m4a", {"-c:a", "aac", "-f", "ipod"}), false},
  };
  const Error no_audio = error_with_detail(error_code::ffmpeg_failed, kNoSamplesDetail);
  for (const auto& c : cases) {
    for (const bool previewed : {false, true}) {
      std::optional<DecodedAudio> on_one_core;
      for (const unsigned cores : {1u, 2u, 8u}) {
        SCOPED_TRACE(c.song.filename().string() + (previewed ? ", preview" : ", job") + " on " +
                     std::to_string(cores) + " cores");
        const auto result = previewed ? preview(c.song, cores) : process(c.song, cores);
        if (!c.gives_result) {
          ASSERT_FALSE(result.ok());
          EXPECT_EQ(result.error(), no_audio);
          EXPECT_TRUE(left_files().empty());
          continue;
        }
        ASSERT_TRUE(result.ok()) << result.error();
        const DecodedAudio decoded = decode_with_ffmpeg({"-i", result.value().string()});
        std::filesystem::remove(result.value());
        EXPECT_EQ(decoded.frames(), decode_with_ffmpeg({"-i", c.song.string()}).frames());
        if (!on_one_core) {
          on_one_core = decoded;
        } else {
          EXPECT_EQ(decoded.samples, on_one_core->samples) << "the single graph's samples";
        }
      }
    }
  }
}

}  // namespace
}  // namespace tonquel
