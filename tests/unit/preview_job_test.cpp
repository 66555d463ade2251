#include "engine/preview/preview_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "audio_fixtures.h"
#include "base/error_text.h"
#include "decoded_audio.h"
#include "engine/ffmpeg/error_tail.h"
#include "engine/sound/job_graph.h"
#include "engine/sound/output_encoding.h"
#include "engine/sound/presets.h"
#include "fake_app_context.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

TEST(PreviewSpan, ReadsFromTheSongsStartAndATailWithinTheSong) {
  // A quarter of a second after the excerpt at 44.1 kHz, and no more than the song holds.
  const InputSpan middle = preview_span({2646000, 3528000}, 8820000, 44100);
  EXPECT_EQ(middle.read_to, 3528000 + 11025);
  EXPECT_EQ(middle.keep_from, 2646000);
  EXPECT_EQ(middle.keep_to, 3528000);
  EXPECT_EQ(preview_span({0, 1000}, 1000, 44100).read_to, 1000);
}

TEST(PreviewOrder, TheChosenPresetThenTheOriginalThenTheOthers) {
  const auto order = preview_order("strong");
  ASSERT_EQ(order.size(), presets().size() + 1);
  EXPECT_EQ(order[0], "strong");
  EXPECT_EQ(order[1], "original");
  for (const auto& preset : presets()) EXPECT_EQ(std::count(order.begin(), order.end(), preset.key), 1) << preset.key;
}

// Seconds of a recorded song; music/README.md says where they come from and their licence.
constexpr const char* kRecordedExcerpt = "constructive-excerpt.mp3";
constexpr const char* kLoudBeatExcerpt = "loud-beat-excerpt.m4a";

std::filesystem::path recorded(const char* name) {
  return std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "music" / name;
}

// The recorded excerpt played this many times over, encoded again as `name` (MP3 or M4A): a
// song long enough for an excerpt in its middle, kept small in the repository.
std::filesystem::path looped(const std::filesystem::path& folder, const char* excerpt, int times, const std::string& name) {
  const auto song = folder / name;
  const bool m4a = song.extension() == ".m4a";
  run_fixture_ffmpeg({"-stream_loop", std::to_string(times - 1), "-i", recorded(excerpt).string(), "-c:a",
                      m4a ? "aac" : "libmp3lame", "-b:a", "160k", song.string()});
  return song;
}

class PreviewOfASong : public ::testing::Test {
 protected:
  PreviewOfASong() { app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache")); }

  TempFolder temp;
  FakeAppContext app;
  JobState state;
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
};

// A dull song: a soft low tone throughout, a loud bass passage early on (more energy than
// anything else, but none of it in the highs) and a bright, hissy passage in the middle.
TEST_F(PreviewOfASong, TheBrightPassageInTheMiddleOfADullSongIsFound) {
  const auto song = temp.path() / "dull.mp3";
  run_fixture_ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc=exprs='0.1*sin(2*PI*180*t)+between(t,3,8)*0.7*sin(2*PI*60*t)"
                      "+between(t,14,19)*0.2*(2*random(0)-1)':s=44100:d=30:c=stereo",
                      "-c:a", "libmp3lame", "-b:a", "192k", song.string()});
  auto source = prepare_preview(app, state, song.string(), {.seconds = 5, .start_seconds = {}}, ProcessPriority::lowest);
  ASSERT_TRUE(source.ok()) << source.error();
  const PreviewExcerpt excerpt = source.value().excerpt();
  // The encoder's delay moves the song by a few milliseconds; a block is a tenth of a second.
  EXPECT_NEAR(excerpt.start, 14, 0.15);
  EXPECT_NEAR(excerpt.seconds, 5, 1e-3);
}

TEST_F(PreviewOfASong, AMissingFileIsTheInspectionsError) {
  auto source = prepare_preview(app, state, (temp.path() / "gone.mp3").string(), {}, ProcessPriority::lowest);
  ASSERT_FALSE(source.ok());
  EXPECT_EQ(source.error(), "not_found");
}

// A song that changes on disk after its excerpt was placed is previewed no further: a preview of
// another file (mono, of another rate, of another length) would be announced as this song's.
TEST_F(PreviewOfASong, ASongChangedOnDiskIsNotPreviewedAsTheOneBefore) {
  const auto mono = temp.path() / "mono.mp3";
  run_fixture_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:sample_rate=8000:duration=1", "-c:a", "libmp3lame",
                      mono.string()});
  const auto replaced = [&](const std::filesystem::path& song) { std::filesystem::rename(mono, song); };
  const auto rewritten = [&](const std::filesystem::path& song) {
    std::filesystem::resize_file(song, std::filesystem::file_size(song) / 2);
  };
  using Change = std::function<void(const std::filesystem::path&)>;
  for (const Change& change : {Change(replaced), Change(rewritten)}) {
    const auto song = make_tone_mp3(temp.path(), 3, "song.mp3");
    auto source = prepare_preview(app, state, song.string(), {}, ProcessPriority::normal);
    ASSERT_TRUE(source.ok()) << source.error();
    const auto output = temp.path() / "preview.flac";
    ASSERT_TRUE(render_preview(app, state, source.value(), "original", output, 1, ProcessPriority::normal).ok());
    std::filesystem::remove(output);

    change(song);
    for (const char* key : {"gentle", "original"}) {
      const auto written = render_preview(app, state, source.value(), key, output, 1, ProcessPriority::normal);
      ASSERT_FALSE(written.ok()) << key;
      EXPECT_EQ(written.error(), "io_failed\nThe song's file changed after its excerpt was chosen.");
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// A run can end well having written a FLAC file that holds no samples: the encoder writes its
// stream header even when the preset's filters held back every sample of a very short song.
// That is no preview but the job's own error for such a song, and no file is left behind.
TEST_F(PreviewOfASong, AFlacThatHoldsNoSamplesIsTheNoAudioError) {
  const auto song = make_tone_mp3(temp.path(), 3, "song.mp3");
  auto source = prepare_preview(app, state, song.string(), {}, ProcessPriority::normal);
  ASSERT_TRUE(source.ok()) << source.error();
  const auto fake = std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "fake_ffmpeg" / "sampleless-flac";
  const ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake.string());
  const auto output = temp.path() / "preview.flac";
  const auto written = render_preview(app, state, source.value(), "gentle", output, 1, ProcessPriority::normal);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), error_with_detail(error_code::ffmpeg_failed, kNoSamplesDetail));
  EXPECT_FALSE(std::filesystem::exists(output));
}

// ffmpeg holds at most 131,072 decoded frames for a filter graph that has not started yet, some
// 55 minutes of MP3 at 48 kHz: a preview of an excerpt beyond that, the original and a preset's
// on the cores of a staged preview, is made all the same, and its ffmpeg's memory does not grow
// with the song (it grew past 1.5 GiB on the way to failing).
TEST_F(PreviewOfASong, AnExcerptLateInALongSongIsPreviewed) {
  const auto song = temp.path() / "long.mp3";
  run_fixture_ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:sample_rate=48000:duration=3310:seed=5",
                      "-c:a", "libmp3lame", "-b:a", "32k", song.string()});
  auto source =
      prepare_preview(app, state, song.string(), {.seconds = 5, .start_seconds = 3300}, ProcessPriority::normal);
  ASSERT_TRUE(source.ok()) << source.error();
  for (const char* key : {"original", "balanced"}) {
    const auto output = temp.path() / (std::string(key) + "." + std::string(preview_extension(key)));
    const auto written = render_preview(app, state, source.value(), key, output, 4, ProcessPriority::normal);
    ASSERT_TRUE(written.ok()) << key << ": " << written.error();
    EXPECT_EQ(decode_with_ffmpeg({"-i", output.string()}).frames(), 5u * 48000) << key;
    EXPECT_TRUE(written.value().loudness.has_value()) << key;
  }
  rusage children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 400 * 1024) << "KiB, the largest of the test's children";
}

// A loud master decodes to samples beyond full scale (an MP3 of a full-scale square wave rings
// over it): the original preview keeps them as they are, sample for sample the song's excerpt,
// and its true peak is that of those samples, above 0 dBTP.
TEST_F(PreviewOfASong, TheOriginalKeepsSamplesBeyondFullScale) {
  const auto song = temp.path() / "loud.mp3";
  run_fixture_ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.99*sgn(sin(2*PI*1500*t))|0.99*sgn(sin(2*PI*2250*t)):s=44100:d=3",
                      "-c:a", "libmp3lame", "-b:a", "128k", song.string()});
  auto source = prepare_preview(app, state, song.string(), {.seconds = 1, .start_seconds = 1}, ProcessPriority::normal);
  ASSERT_TRUE(source.ok()) << source.error();
  const auto output = temp.path() / ("preview." + std::string(preview_extension(kOriginalPreview)));
  const auto written = render_preview(app, state, source.value(), kOriginalPreview, output, 1, ProcessPriority::normal);
  ASSERT_TRUE(written.ok()) << written.error();

  const InputSpan span = source.value().span;
  const DecodedAudio decoded = decode_with_ffmpeg({"-i", song.string()});
  const std::vector<float> excerpt(decoded.samples.begin() + span.keep_from * decoded.channels,
                                   decoded.samples.begin() + span.keep_to * decoded.channels);
  const DecodedAudio preview = decode_with_ffmpeg({"-i", output.string()});
  const auto beyond = std::count_if(excerpt.begin(), excerpt.end(), [](float sample) { return std::abs(sample) > 1; });
  ASSERT_GT(beyond, 100) << "the fixture rings beyond full scale";
  EXPECT_TRUE(preview.samples == excerpt) << "the preview holds the excerpt's own samples";
  ASSERT_TRUE(written.value().loudness.has_value());
  ASSERT_TRUE(written.value().loudness->output.truePeakDbtp.has_value());
  EXPECT_GT(*written.value().loudness->output.truePeakDbtp, 0.5);
}

// The relative level, in dB, of the difference between two signals, against the second.
double difference_db(const DecodedAudio& preview, const DecodedAudio& reference) {
  double difference = 0, level = 0;
  for (std::size_t i = 0; i < reference.samples.size(); ++i) {
    const double d = preview.samples[i] - reference.samples[i];
    difference += d * d;
    level += static_cast<double>(reference.samples[i]) * reference.samples[i];
  }
  return 10 * std::log10(difference / level);
}

// The first channel of the signal.
std::vector<double> left_channel(const DecodedAudio& audio) {
  std::vector<double> left;
  for (std::size_t i = 0; i < audio.samples.size(); i += audio.channels) left.push_back(audio.samples[i]);
  return left;
}

// The largest difference, in dB, between the third-octave band levels of the two signals from
// 2 to 16 kHz: the highs that the presets shape, which a difference of the waveform alone can
// hide.
double worst_band_difference_db(const DecodedAudio& preview, const DecodedAudio& reference) {
  const std::vector<double> a = left_channel(preview);
  const std::vector<double> b = left_channel(reference);
  double worst = 0;
  for (int band = 0; band <= 9; ++band) {
    const double centre = 2000 * std::pow(2.0, band / 3.0);
    const double low = centre / std::pow(2.0, 1 / 6.0), high = centre * std::pow(2.0, 1 / 6.0);
    const double difference = band_rms_db(a, reference.sample_rate, low, high) -
                              band_rms_db(b, reference.sample_rate, low, high);
    worst = std::max(worst, std::abs(difference));
  }
  return worst;
}

// Each preset's preview, as the program makes it, against the same stretch of the full render,
// both before any encoder: a preview must sound like what the user gets. A generated bright
// song, and recorded music whose master chain's adaptive equalisers still act on what they
// heard seconds before the excerpt, or since the song's first second.
TEST_F(PreviewOfASong, EveryPresetsPreviewSoundsLikeTheFullRender) {
  struct Case {
    const char* what;
    std::filesystem::path song;
    ExcerptRequest excerpt;
  };
  const Case cases[] = {
      {"generated, late", make_loud_master(temp.path(), 44, "song.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}),
       {.seconds = 4, .start_seconds = 38}},
      {"recorded", recorded(kRecordedExcerpt), {.seconds = 4, .start_seconds = 10}},
      // Its equalisers take their threshold in the first second and keep it: an excerpt whose
      // exact path started a few seconds in differed by -12 dB throughout, one in the middle
      // of the song by -14 to -17 dB.
      {"loud beat, early", recorded(kLoudBeatExcerpt), {.seconds = 4, .start_seconds = 9}},
      {"loud beat, mid-song", looped(temp.path(), kLoudBeatExcerpt, 3, "beat.m4a"), {.seconds = 4, .start_seconds = 37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = prepare_preview(app, state, c.song.string(), c.excerpt, ProcessPriority::normal);
    ASSERT_TRUE(source.ok()) << source.error();
    const InputSpan span = source.value().span;
    const double ceiling = true_peak_ceiling_dbtp(source.value().info.extension);
    // The full renders, one thread each, run side by side: one after another they outlast the
    // test's time on a busy machine.
    std::vector<std::future<DecodedAudio>> renders;
    for (const auto& preset : presets()) {
      renders.push_back(std::async(std::launch::async, [&, graph = job_graph(preset, source.value().decoded_rate,
                                                                             ceiling, std::nullopt, 0)] {
        DecodedAudio full = decode_with_ffmpeg({"-i", c.song.string(), "-filter_complex", graph.final_graph, "-map", "[outa]"});
        full.samples.assign(full.samples.begin() + span.keep_from * full.channels,
                            full.samples.begin() + span.keep_to * full.channels);
        return full;
      }));
    }
    for (std::size_t index = 0; index < presets().size(); ++index) {
      const PresetParams& preset = presets()[index];
      SCOPED_TRACE(preset.key);
      const auto preview_file = temp.path() / "preview.flac";
      // Eight cores cut a stereo song of more than ten seconds into two pieces of time.
      auto written =
          render_preview(app, state, source.value(), preset.key, preview_file, 8, ProcessPriority::normal);
      ASSERT_TRUE(written.ok()) << written.error();
      const DecodedAudio preview = decode_with_ffmpeg({"-i", preview_file.string()});
      ASSERT_EQ(preview.frames(), static_cast<std::size_t>(span.keep_to - span.keep_from));
      const DecodedAudio full = renders[index].get();
      const double db = difference_db(preview, full);
      const double band_db = worst_band_difference_db(preview, full);
      std::printf("%s %s: %.1f dB, bands within %.2f dB\n", c.what, std::string(preset.key).c_str(), db, band_db);
      EXPECT_LT(db, -60);
      EXPECT_LT(band_db, 0.1);
    }
  }
}

}  // namespace
}  // namespace tonquel
