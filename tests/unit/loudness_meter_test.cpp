// The loudness meters that run beside a job's graph, and how their reports are read.
#include "engine/sound/loudness_meter.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "decoded_audio.h"
#include "engine/ffmpeg/ffmpeg_file_run.h"
#include "engine/ffmpeg/ffmpeg_locator.h"
#include "engine/sound/processing_arguments.h"

namespace tonquel {
namespace {

// A meter's report as ffmpeg writes it at the end of a run.
std::string report(const std::string& meter, const std::string& lufs, const std::string& peak) {
  return "[ebur128@" + meter + " @ 0x7f41940] Summary:\n\n  Integrated loudness:\n    I:         " + lufs +
         " LUFS\n    Threshold: -31.1 LUFS\n\n  Loudness range:\n    LRA:        20.0 LU\n    Threshold: -41.1 LUFS\n"
         "    LRA low:   -41.1 LUFS\n    LRA high:  -21.1 LUFS\n\n  True peak:\n    Peak:      " +
         peak + " dBFS\n";
}

TEST(LoudnessMeter, ReadsEachMetersReportAndNothingWithoutBoth) {
  const std::string input = report("tonquel_input_loudness", "-14.2", "0.3");
  const std::string output = report("tonquel_output_loudness", "-16.8", "-2.6");
  const auto both = read_loudness("Stream mapping:\n" + input + output + "[out#0/mp3 @ 0x55] video:0KiB\n");
  ASSERT_TRUE(both.has_value());
  EXPECT_DOUBLE_EQ(*both->input.lufs, -14.2);
  EXPECT_DOUBLE_EQ(*both->input.truePeakDbtp, 0.3);
  EXPECT_DOUBLE_EQ(*both->output.lufs, -16.8);
  EXPECT_DOUBLE_EQ(*both->output.truePeakDbtp, -2.6);
  // Silence: the meter's floor for the loudness, no peak at all.
  const auto silent = read_loudness(report("tonquel_input_loudness", "-70.0", "-inf") +
                                    report("tonquel_output_loudness", "-70.0", "-inf"));
  ASSERT_TRUE(silent.has_value());
  EXPECT_DOUBLE_EQ(*silent->output.lufs, -70);
  EXPECT_FALSE(silent->output.truePeakDbtp.has_value());
  EXPECT_FALSE(read_loudness(input).has_value());
  EXPECT_FALSE(read_loudness("").has_value());
}

// A band meter's summary as ffmpeg writes it at the end of a run.
std::string band_report(const std::string& bank, int band, const std::string& mean) {
  const std::string prefix = "[volumedetect@" + bank + "_" + std::to_string(band) + " @ 0x55d0]";
  return prefix + " n_samples: 176400\n" + prefix + " mean_volume: " + mean + " dB\n" + prefix +
         " max_volume: -3.0 dB\n" + prefix + " histogram_3db: 2\n";
}

// The levels come from each meter's summary, which may follow ffmpeg's progress on its line and
// comes after an empty report from the graph's set-up; the meter's floor is silence, and a bank
// with a report missing gives nothing.
TEST(LoudnessMeter, ReadsEveryBandsLevelAndNothingWithoutAllOfThem) {
  std::string log = "[volumedetect@tonquel_input_band_0 @ 0x55d0] n_samples: 0\n";
  for (int band = 0; band < 14; ++band) {
    log += (band == 5 ? "size=N/A time=00:00:04.00 bitrate=N/A speed=40x    " : "") +
           band_report("tonquel_input_band", band, band == 13 ? "-91.0" : "-" + std::to_string(20 + band) + ".5");
    log += band_report("tonquel_output_band", band, "-" + std::to_string(30 + band) + ".0");
  }
  const auto spectrum = read_spectrum(log);
  ASSERT_TRUE(spectrum.has_value());
  ASSERT_EQ(spectrum->input.size(), 14u);
  for (int band = 0; band < 13; ++band) {
    EXPECT_EQ(spectrum->input[band], -20.5 - band) << band;
    EXPECT_EQ(spectrum->output[band], -30.0 - band) << band;
  }
  EXPECT_FALSE(spectrum->input[13].has_value()) << "silence";
  EXPECT_EQ(spectrum->output[13], -43.0);
  // Band 1 of the output bank names no other band's report (band 10, 11, ...).
  const std::string without_one = log.substr(0, log.find("[volumedetect@tonquel_output_band_1 @")) +
                                  log.substr(log.find("[volumedetect@tonquel_input_band_2 @"));
  EXPECT_FALSE(read_spectrum(without_one).has_value());
  EXPECT_FALSE(read_spectrum("").has_value());
}

// Runs the graph over the song into a FLAC file, as a job runs its graph; answers the run's log.
std::string run_graph(const std::filesystem::path& song, const std::filesystem::path& output, const JobGraph& graph) {
  JobState state;
  ProcessCommand command = ffmpeg_command(bundled_ffmpeg());
  command.arguments = processing_arguments(song.string(), OutputFormat{"flac", "stereo", 44100}, graph, output.string());
  auto written = run_ffmpeg_into_files(state, std::move(command), {output});
  if (!written.ok()) throw std::runtime_error(written.error());
  return written.value().log;
}

TEST(LoudnessMeter, MeasuresInputAndOutputAndLeavesTheOutputsSamplesAlone) {
  TempFolder temp;
  const auto song = temp.path() / "tone.wav";
  run_fixture_ffmpeg({"-f", "lavfi", "-i", "sine=f=997:d=6,pan=stereo|c0=0.5*c0|c1=0.25*c0", "-c:a", "pcm_f32le",
                      song.string()});
  // Padding beyond the input's end, as the presets' hiss band has, keeps the graph running after
  // the input has ended.
  JobGraph plain;
  plain.final_graph = "[0:a]volume=0.5,highshelf=f=8000:g=-3,apad=pad_len=5000[outa]";
  JobGraph measured = plain;
  add_loudness_meters(measured, "", 44100);
  run_graph(song, temp.path() / "plain.flac", plain);
  const std::string log = run_graph(song, temp.path() / "measured.flac", measured);
  const auto loudness = read_loudness(log);
  ASSERT_TRUE(loudness.has_value()) << log;
  // Half the level is 6 dB less, in loudness and in peak.
  EXPECT_NEAR(*loudness->output.lufs, *loudness->input.lufs - 6.02, 0.1);
  EXPECT_NEAR(*loudness->output.truePeakDbtp, *loudness->input.truePeakDbtp - 6.02, 0.1);
  EXPECT_NEAR(*loudness->input.truePeakDbtp, 20 * std::log10(0.5 / 8), 0.1);  // sine's 1/8, panned to half
  // The tone lies in the band at 1 kHz, which the bank finds above every other one and far above
  // those from an octave and a third up, and 6 dB lower after the graph (whose shelf takes a
  // little more).
  const auto spectrum = read_spectrum(log);
  ASSERT_TRUE(spectrum.has_value()) << log;
  ASSERT_EQ(spectrum->centresHz.size(), 14u);
  EXPECT_DOUBLE_EQ(spectrum->centresHz.front(), 1000);
  EXPECT_NEAR(spectrum->centresHz.back(), 20159, 1);
  for (std::size_t band = 1; band < spectrum->input.size(); ++band) {
    if (spectrum->input[band]) {
      EXPECT_LT(*spectrum->input[band], *spectrum->input[0] - (band >= 4 ? 20 : 1)) << band;
    }
  }
  EXPECT_NEAR(*spectrum->output[0], *spectrum->input[0] - 6.02, 0.2);
  EXPECT_EQ(decode_with_ffmpeg({"-i", (temp.path() / "measured.flac").string()}).samples,
            decode_with_ffmpeg({"-i", (temp.path() / "plain.flac").string()}).samples);
}

}  // namespace
}  // namespace tonquel
