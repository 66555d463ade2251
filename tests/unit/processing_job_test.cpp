#include "engine/job/processing_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "bridge/page_events.h"
#include "audio_fixtures.h"
#include "decoded_audio.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/inspection/inspection.h"
#include "engine/job/jobs_directory.h"
#include "engine/meters/band_analysis.h"
#include "engine/sound/presets.h"
#include "fake_app_context.h"
#include "isolated_work.h"
#include "process_runner.h"
#include "scoped_environment.h"
#include "base/error_text.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;

// Takes ffmpeg's place once a test sets TONQUEL_FFMPEG to this path; the script then has to answer
// the inspection's probe as well as the job's own run.
std::filesystem::path fake_ffmpeg(const char* name) {
  return std::filesystem::path(TONQUEL_TEST_SOURCE_DIR) / "fake_ffmpeg" / name;
}

// Processes whose parent is this test program, zombies included: any of them is a child that
// nobody waited for.
std::vector<pid_t> our_children() {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are no process have no such line to read, and a process may end
    // between the listing and the read; both are passed over.
    if (!std::getline(stat, line)) continue;
    // The second field is the program's name in parentheses and may itself hold spaces or a ')',
    // so the fields are counted from the last one. In "12 (a) b) S 77 ..." the text two characters
    // after it starts at "S 77", which gives state S and parent 77.
    const auto after_name = line.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(line.substr(after_name + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent == ::getpid()) children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

// Mean level of everything above 8 kHz, in dB, as the bundled ffmpeg measures it.
double high_band_level(const std::filesystem::path& file) {
  ProcessCommand command;
  command.program = bundled_ffmpeg();
  // volumedetect writes its result to the log on standard error, so the decoded audio goes to the
  // null output and the number is taken from the error text: "mean_volume: -41.3 dB" gives -41.3.
  command.arguments = {"-hide_banner", "-nostdin", "-i", file.string(), "-af",
                       "highpass=f=8000:poles=2,volumedetect", "-f", "null", "-"};
  const FinishedProcess measured = run_to_end(command);
  std::smatch match;
  if (!std::regex_search(measured.error, match, std::regex(R"(mean_volume: (-?[0-9.]+) dB)"))) return 0;
  return std::stod(match[1]);
}

class ProcessingJob : public ::testing::Test {
 protected:
  ProcessingJob() { app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache")); }

  // What the command does: the busy test, the job, and the end of the job.
  Outcome<ProcessResult> process(const std::filesystem::path& input, const std::string& preset) {
    if (!try_accept_job(state)) return Outcome<ProcessResult>::failure(error_of(error_code::busy));
    auto answer = run_job(app, state, input.string(), preset, kCores, progress_events(app));
    release_job(state);
    return answer;
  }

  std::vector<std::uint32_t> percents() const {
    std::vector<std::uint32_t> sent;
    for (const auto& event : app.events()) {
      if (event.name == "process-progress") sent.push_back(event.payload.at("percent").get<std::uint32_t>());
    }
    return sent;
  }

  std::vector<std::filesystem::path> files_in_jobs() const {
    std::vector<std::filesystem::path> files;
    // With an error code the iterator of a missing folder is simply the end, so a jobs folder that
    // was never made counts as empty instead of throwing.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(jobs(), ignored)) files.push_back(entry.path());
    return files;
  }

  // Spelled out by hand, unlike jobs() below, which asks the engine and needs a known cache
  // folder; a test can therefore check that the folder does not exist without calling the code
  // that manages it.
  std::filesystem::path jobs_root() const { return temp.path() / "cache" / "jobs"; }
  std::filesystem::path jobs() const { return jobs_directory(app).value(); }

  // Some bytes under an audio name: enough for a fake ffmpeg, whose probe describes any file.
  std::filesystem::path stand_in_song() const {
    const auto song = temp.path() / "song.mp3";
    write_file(song, "not really audio");
    return song;
  }

  // Waits until ffmpeg has reported progress beyond the start.
  void wait_until_running() const {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      // The first event is the 1 that a job sends at its start, so a second one can only come from
      // progress that ffmpeg reported.
      if (percents().size() >= 2) return;
      std::this_thread::sleep_for(10ms);
    }
    // FAIL returns from this function only, which is why it has to be void; the calling test goes
    // on to its own checks.
    FAIL() << "ffmpeg never reported progress";
  }

  // Enough for the job to run in stages, each channel of the hiss band in its own.
  static constexpr unsigned kCores = 4;

  TempFolder temp;
  FakeAppContext app;
  JobState state;
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
};

// Follows one job per format from the input to the file the page may play: its place and name, the
// size reported against the size on disk, the codec, the length and the sound itself.
TEST_F(ProcessingJob, ProcessesEachFormatIntoTheJobsDirectory) {
  struct Case {
    std::filesystem::path input;
    const char* preset;
    const char* codec;
    const char* suggested_name;
  };
  const Case cases[] = {
      {make_tone_mp3(temp.path(), 3, "Song.mp3"), "balanced", "mp3", "Song - fixed.mp3"},
      {make_tone_m4a(temp.path(), 3, "live.set.m4a"), "total", "aac", "live.set - fixed.m4a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.filename());
    auto answer = process(c.input, c.preset);

    ASSERT_TRUE(answer.ok()) << answer.error();
    const ProcessResult& result = answer.value();
    const std::filesystem::path output = result.outputPath;
    EXPECT_EQ(output.parent_path(), jobs());
    // The extension includes its dot, which substr(1) removes because the pattern below already
    // ends in an escaped one: "output-", digits, a dot and then "mp3" or "m4a".
    const std::string extension = c.input.extension().string().substr(1);
    EXPECT_TRUE(std::regex_match(output.filename().string(), std::regex(R"(output-\d+\.)" + extension)));
    EXPECT_EQ(result.suggestedName, c.suggested_name);
    EXPECT_EQ(result.sizeBytes, std::filesystem::file_size(output));
    auto before = inspect_file(app, c.input.string());
    auto after = inspect_file(app, result.outputPath);
    ASSERT_TRUE(before.ok() && after.ok());
    EXPECT_EQ(after.value().codec, c.codec);
    EXPECT_NEAR(after.value().durationSeconds, before.value().durationSeconds, 0.1);
    // The output must measure at least 1 dB lower above 8 kHz than the input, so a job that merely
    // re-encoded the song would not pass.
    EXPECT_LT(high_band_level(output), high_band_level(c.input) - 1) << "the highs are tamed";
    const auto granted = app.granted_files();
    EXPECT_NE(std::find(granted.begin(), granted.end(), output), granted.end()) << "the page may play it";
  }
}

// MP3 files may hold any MPEG audio layer, M4A files several codecs; each must come out as a
// playable file in the format's own codec, at the input's rate and length. HE-AAC has no
// encoder in ffmpeg to make a fixture with; the AAC decoder that reads LC reads it too.
TEST_F(ProcessingJob, ProcessesEveryCodecThatTheFormatsCarry) {
  struct Case {
    std::filesystem::path input;
    const char* input_codec;
    const char* output_codec;
  };
  const auto& folder = temp.path();
  // The container is named with -f because the file name alone would not choose it for each of
  // these codecs, and "-strict -2" lets ffmpeg use its own Opus encoder, which it marks as
  // experimental. The 8000 Hz file covers a rate far below the usual ones, which the output has to
  // keep.
  const Case cases[] = {
      {make_layer1_mp3(folder, 1), "mp1", "mp3"},
      {make_encoded_tone(folder, 1, "layer2.mp3", 44100, {"-c:a", "mp2", "-b:a", "192k", "-f", "mp2"}), "mp2", "mp3"},
      {make_encoded_tone(folder, 1, "low.mp3", 8000, {"-c:a", "libmp3lame", "-f", "mp3"}), "mp3", "mp3"},
      {make_encoded_tone(folder, 1, "flac.m4a", 44100, {"-c:a", "flac", "-f", "mp4"}), "flac", "aac"},
      {make_encoded_tone(folder, 1, "alac.m4a", 44100, {"-c:a", "alac", "-f", "ipod"}), "alac", "aac"},
      {make_encoded_tone(folder, 1, "opus.m4a", 48000, {"-c:a", "opus", "-strict", "-2", "-f", "mp4"}), "opus", "aac"},
      {make_encoded_tone(folder, 1, "ac3.m4a", 48000, {"-c:a", "ac3", "-f", "mp4"}), "ac3", "aac"},
      {make_encoded_tone(folder, 1, "eac3.m4a", 48000, {"-c:a", "eac3", "-f", "mp4"}), "eac3", "aac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.filename());
    auto before = inspect_file(app, c.input.string());
    ASSERT_TRUE(before.ok()) << before.error();
    // Checks the fixture first: if the file did not hold the intended codec, the rest of the case
    // would prove nothing about it.
    EXPECT_EQ(before.value().codec, c.input_codec);
    auto answer = process(c.input, "balanced");
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto after = inspect_file(app, answer.value().outputPath);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after.value().codec, c.output_codec);
    EXPECT_EQ(after.value().sampleRate, before.value().sampleRate);
    // Playable: it decodes from start to end, as long as the input decodes.
    EXPECT_NEAR(decode_with_ffmpeg({"-i", answer.value().outputPath}).seconds(),
                decode_with_ffmpeg({"-i", c.input.string()}).seconds(), 0.05);
  }
}

// A loud master's waveform goes beyond full scale between its samples, and the encoders add
// their own overshoot. Before the last stage held the true peak, such a file came out with
// samples at full scale and a true peak above 0 dBTP; now every preset's output, decoded,
// keeps 1 dB of room.
TEST_F(ProcessingJob, ALoudMasterComesOutBelowFullScaleWithRoomBetweenTheSamples) {
  const std::filesystem::path inputs[] = {
      make_loud_master(temp.path(), 3, "loud.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}),
      make_loud_master(temp.path(), 3, "loud.m4a", {"-c:a", "aac", "-b:a", "256k", "-f", "ipod"}),
  };
  for (const auto& input : inputs) {
    // The input has to exceed full scale by more than 0.5 dB between its samples, or an output
    // below the limit would say nothing about the job. The output is measured after decoding, so
    // what the encoder adds counts too.
    ASSERT_GT(true_peak_db(decode_with_ffmpeg({"-i", input.string()})), 0.5) << input.filename() << " is not loud";
    for (const auto& preset : presets()) {
      SCOPED_TRACE(input.filename().string() + " " + std::string(preset.key));
      auto answer = process(input, std::string(preset.key));
      ASSERT_TRUE(answer.ok()) << answer.error();
      const DecodedAudio out = decode_with_ffmpeg({"-i", answer.value().outputPath});
      EXPECT_EQ(samples_at_full_scale(out), 0u);
      EXPECT_LE(true_peak_db(out), -1.0);
    }
  }
}

// Six channels used to share the bit rate of two.
TEST_F(ProcessingJob, SurroundComesOutAtTheBitRateOfItsChannels) {
  auto answer = process(make_surround_m4a(temp.path(), 3), "balanced");

  ASSERT_TRUE(answer.ok()) << answer.error();
  auto after = inspect_file(app, answer.value().outputPath);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after.value().channels, "5.1");
  // 640 kb/s asked; the file's own rate, container included, lands near it, far from 256.
  const double kilobits = std::stod(after.value().bitRate);
  EXPECT_GT(kilobits, 560) << after.value().bitRate;
  EXPECT_LT(kilobits, 720) << after.value().bitRate;
}

// A download cut short keeps the header that states the whole song's length, so the job cuts
// its time pieces where the song no longer reaches; it still comes out whole, to the real end,
// and sounds as the single graph does.
TEST_F(ProcessingJob, ASongCutShortOfItsStatedLengthComesOutToItsRealEnd) {
  const auto whole = make_tone_mp3(temp.path(), 30, "whole.mp3");
  const auto cut = temp.path() / "cut.mp3";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes(std::filesystem::file_size(whole) / 3, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    write_file(cut, bytes);
  }
  const double real_seconds = decode_with_ffmpeg({"-i", cut.string()}).seconds();
  ASSERT_LT(real_seconds, 15) << "the stated length must reach beyond the real end";

  ASSERT_TRUE(try_accept_job(state));
  constexpr unsigned kCoresForTimePieces = 8;
  auto answer = run_job(app, state, cut.string(), "gentle", kCoresForTimePieces, progress_events(app));
  release_job(state);

  ASSERT_TRUE(answer.ok()) << answer.error();
  const DecodedAudio staged = decode_with_ffmpeg({"-i", answer.value().outputPath});
  EXPECT_NEAR(staged.seconds(), real_seconds, 0.1);
  EXPECT_EQ(files_in_jobs().size(), 1u) << "an attempt that failed left nothing behind";

  ASSERT_TRUE(try_accept_job(state));
  auto single = run_job(app, state, cut.string(), "gentle", 1, progress_events(app));
  release_job(state);
  ASSERT_TRUE(single.ok()) << single.error();
  EXPECT_TRUE(staged.samples == decode_with_ffmpeg({"-i", single.value().outputPath}).samples);
}

// Half an hour of mono on eight cores: pieces of time that run far apart, each of which decodes
// the song up to its own start, used to leave ffmpeg waiting for ever at the end of the first
// piece, and to hold the later pieces' samples in memory. The limit turns a hang into a failure.
TEST_F(ProcessingJob, HalfAnHourOfMonoOnEightCoresComesOutWhole) {
  constexpr double kSeconds = 1800;
  constexpr unsigned kCores = 8;
  const auto song = temp.path() / "long.mp3";
  run_fixture_ffmpeg({"-f", "lavfi", "-i",
                      "anoisesrc=color=pink:amplitude=0.3:sample_rate=22050:duration=" + std::to_string(kSeconds),
                      "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", song.string()});
  ASSERT_TRUE(try_accept_job(state));
  auto job = std::async(std::launch::async, [&] { return run_job(app, state, song.string(), "balanced", kCores, progress_events(app)); });
  constexpr auto kLimit = 10min;
  if (job.wait_for(kLimit) == std::future_status::timeout) {
    cancel_processing(state);
    job.wait();
    release_job(state);
    FAIL() << "the job did not end within " << kLimit.count() << " minutes; it reached "
           << (percents().empty() ? 0 : percents().back()) << " %";
  }
  auto answer = job.get();
  release_job(state);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_NEAR(decode_with_ffmpeg({"-i", answer.value().outputPath}).seconds(), kSeconds, 0.1);
}

// The job's record carries the band levels of the whole song and of the result, each within
// half a decibel of the band's share of the power in an FFT of the whole decoded file (faded in
// and out over 50 ms, so that its abrupt ends spread nothing over the highs), the song and the
// saved result alike, down to a hundred-thousandth of full scale; the bands above what
// the encoder keeps read the floor. The true peak is the saved file's, decoded: four times
// oversampled by the meter, within a few tenths of a decibel of a finer interpolation.
TEST_F(ProcessingJob, CarriesTheBandLevelsAndTruePeakOfTheSongAndOfTheSavedResult) {
  const auto song = make_tone_mp3(temp.path(), 4);
  const auto reference = [](const std::filesystem::path& file, double centre) {
    const DecodedAudio decoded = decode_with_ffmpeg({"-i", file.string()});
    const double low = centre / std::pow(2.0, 1 / 6.0), high = centre * std::pow(2.0, 1 / 6.0);
    const std::size_t frames = decoded.frames();
    const std::size_t fade = std::min<std::size_t>(std::lround(0.05 * decoded.sample_rate), frames / 2);
    std::vector<double> gain(frames, 1.0);
    for (std::size_t i = 0; i < fade; ++i) {
      const double ramp = std::pow(std::sin(std::numbers::pi / 2 * (static_cast<double>(i) + 0.5) / static_cast<double>(fade)), 2);
      gain[i] *= ramp;
      gain[frames - 1 - i] *= ramp;
    }
    double weight = 0;
    for (const double g : gain) weight += g * g / static_cast<double>(frames);
    double power = 0;
    for (int channel = 0; channel < decoded.channels; ++channel) {
      std::vector<double> faded = decoded.channel(channel);
      for (std::size_t i = 0; i < frames; ++i) faded[i] *= gain[i];
      power += std::pow(10.0, band_rms_db(faded, decoded.sample_rate, low, high) / 10) / decoded.channels / weight;
    }
    return 10 * std::log10(power);
  };
  std::map<std::string, double> highs_taken;
  for (const char* preset : {"gentle", "total"}) {
    SCOPED_TRACE(preset);
    auto answer = process(song, preset);
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(answer.value().spectrum.has_value()) << "both sides measured";
    const SpectrumChange& spectrum = *answer.value().spectrum;
    ASSERT_EQ(spectrum.centresHz.size(), 14u);
    ASSERT_EQ(spectrum.input.size(), 14u);
    ASSERT_EQ(spectrum.output.size(), 14u);
    const std::filesystem::path result = answer.value().outputPath;
    for (std::size_t band = 0; band < spectrum.centresHz.size(); ++band) {
      SCOPED_TRACE(std::to_string(spectrum.centresHz[band]) + " Hz");
      for (const auto& [level, file] : {std::pair{spectrum.input[band], song}, std::pair{spectrum.output[band], result}}) {
        const double expected = reference(file, spectrum.centresHz[band]);
        if (expected > -100) {
          EXPECT_NEAR(level, expected, 0.5) << file;
        } else {
          EXPECT_LE(level, -99.5) << file;
          EXPECT_GE(level, kBandFloorDb) << file;
        }
      }
    }
    // The bands from 8 to 16 kHz, where every preset works.
    double taken = 0;
    for (std::size_t band = 9; band <= 12; ++band) taken += spectrum.input[band] - spectrum.output[band];
    highs_taken[preset] = taken;
    ASSERT_TRUE(answer.value().loudness.has_value());
    const auto saved_peak = answer.value().loudness->output.truePeakDbtp;
    ASSERT_TRUE(saved_peak.has_value());
    EXPECT_NEAR(*saved_peak, true_peak_db(decode_with_ffmpeg({"-i", result.string()})), 0.3);
  }
  EXPECT_GT(highs_taken["total"], highs_taken["gentle"] + 3);
}

TEST_F(ProcessingJob, ReportsProgressFromOneToAHundredOnlyRising) {
  auto answer = process(make_tone_mp3(temp.path(), 3), "rescue");

  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto sent = percents();
  // Three values at least, so that something was reported between the 1 at the start and the 100
  // at the end. The loop below demands a strict rise: a repeated percentage fails as well.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), 1u);
  EXPECT_EQ(sent.back(), 100u);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_LT(sent[i - 1], sent[i]);
}

TEST_F(ProcessingJob, AnUnknownPresetIsRefusedBeforeTheFileIsLookedAt) {
  // Both arguments are wrong, the preset by its capital letter and the file by its absence, so the
  // error shows which check comes first. No event was sent either, not even the 1 that opens a
  // job.
  auto answer = process(temp.path() / "missing.mp3", "Balanced");

  EXPECT_EQ(answer.error(), "invalid_preset");
  EXPECT_FALSE(std::filesystem::exists(jobs_root())) << "nothing was touched";
  EXPECT_TRUE(app.events().empty());
}

TEST_F(ProcessingJob, AFailedInspectionIsTheAnswerUnchanged) {
  EXPECT_EQ(process(temp.path() / "missing.mp3", "balanced").error(), "not_found");
  // This file does not exist either, yet the answer differs from the one above: the kind of file
  // is judged before its presence.
  EXPECT_EQ(process(temp.path() / "notes.txt", "balanced").error(), "unsupported");
  EXPECT_FALSE(std::filesystem::exists(jobs_root()));
}

TEST_F(ProcessingJob, AnUnknownCacheFolderIsIoFailed) {
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake_ffmpeg("silent-failure").string());
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::failure("HOME is not set"));

  EXPECT_EQ(process(stand_in_song(), "balanced").error(), "io_failed\nHOME is not set");
}

TEST_F(ProcessingJob, AFailedRunAnswersTheErrorTailAndLeavesNoOutput) {
  struct Case {
    const char* fake;
    std::string error;
  };
  const Case cases[] = {
      {"empty-output", "ffmpeg_failed\n"},
      {"silent-failure", "ffmpeg_failed\n"},
      {"errors-then-blank-lines",
       "ffmpeg_failed\nerror line 13\nerror line 14\nerror line 15\nerror line 16\nerror line 17\nerror line 18\n"
       "error line 19\nerror line 20"},
      // ffmpeg ends well on a song cut short under it, with a result of part of it.
      {"cuts-input-short", "io_failed\nThe song's file changed while it was processed."},
  };
  const auto song = stand_in_song();
  for (const auto& c : cases) {
    ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake_ffmpeg(c.fake).string());

    EXPECT_EQ(process(song, "balanced").error(), c.error) << c.fake;
    EXPECT_TRUE(files_in_jobs().empty()) << c.fake;
    EXPECT_FALSE(state.busy) << c.fake;
  }
  EXPECT_TRUE(our_children().empty());
}

// ffmpeg's complaint about the full disk is followed by the outputs' reports;
// the detail still names the cause.
TEST_F(ProcessingJob, ADiskThatRunsFullIsTheCauseTheFailureGives) {
  const auto song = make_tone_mp3(temp.path(), 20);
  std::filesystem::create_directories(jobs_root());
  const auto answer = on_small_disk(jobs_root(), 200 * 1024, [&] { return wire_text(process(song, "balanced").error()); });
  if (!answer) GTEST_SKIP() << "no file system of our own can be mounted here";

  EXPECT_EQ(*answer, "ffmpeg_failed\nNo space left on device (os error 28)");
}

TEST_F(ProcessingJob, ACancelStopsFfmpegAndASecondJobIsBusyMeanwhile) {
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake_ffmpeg("slow").string());
  const auto song = stand_in_song();
  // The job runs on its own thread so that this one can try a second job and then cancel. Waiting
  // for reported progress first matters: only then is there a running ffmpeg and a partial output
  // for the cancel to remove.
  auto first = std::async(std::launch::async, [&] { return process(song, "balanced"); });
  wait_until_running();
  ASSERT_EQ(files_in_jobs().size(), 1u) << "ffmpeg has begun its output";

  EXPECT_EQ(process(song, "balanced").error(), "busy");
  EXPECT_TRUE(state.busy) << "the refusal left the running job alone";
  EXPECT_FALSE(state.cancelled);
  // The clock starts just before the cancel, so the limit of 5 seconds covers stopping ffmpeg and
  // cleaning up, not the time the job had already run.
  const auto started = std::chrono::steady_clock::now();
  cancel_processing(state);
  const auto answer = first.get();

  EXPECT_EQ(answer.error(), "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "ffmpeg was stopped, not waited out";
  EXPECT_TRUE(files_in_jobs().empty()) << "the partial output is gone";
  EXPECT_TRUE(our_children().empty());
  EXPECT_FALSE(state.busy);
  EXPECT_EQ(percents().back(), 50u) << "no 100 for a cancelled job";
}

// A probe that never ends, as ffmpeg's open of a path that became a FIFO after the checks: a
// cancel ends it, and the job after it is not refused as busy.
TEST_F(ProcessingJob, ACancelReachesTheProbe) {
  const auto hanging = temp.path() / "hanging-ffmpeg";
  const auto started_file = temp.path() / "probe-started";
  // The script notes its process id in a file, which tells the test that the probe is running.
  // exec then turns the shell itself into sleep, so stopping the child leaves no separate sleep
  // behind.
  write_executable(hanging, "#!/bin/sh\necho \"$$\" > '" + started_file.string() + "'\nexec sleep 60\n");
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", hanging.string());
  const auto song = stand_in_song();
  auto job = std::async(std::launch::async, [&] { return process(song, "balanced"); });
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !std::filesystem::exists(started_file) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(started_file)) << "the probe never started";
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel_processing(state);
  // A bounded wait, as get() would block for as long as the probe does. If it runs out, the
  // future's destructor still waits for the job, and the 60 seconds of sleep put an end to that.
  ASSERT_EQ(job.wait_for(5s), std::future_status::ready) << "the probe was stopped, not waited out";
  EXPECT_EQ(job.get().error(), "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 5s);
  EXPECT_TRUE(our_children().empty());
  // Claiming the state is the real test that it is free; the release after it keeps claims and
  // releases paired.
  EXPECT_TRUE(try_accept_job(state)) << "not busy any more";
  release_job(state);
}

// A context that fails the hard way, as an unexpected internal failure would, once ffmpeg has
// begun its output and reported progress.
class ThrowingAppContext : public FakeAppContext {
 public:
  void emit_event(std::string_view, const nlohmann::ordered_json& payload) override {
    // The opening 1 passes and the first higher value throws, which puts the exception in the
    // middle of a run with a live child.
    if (payload.at("percent").get<int>() > 1) throw std::runtime_error("broken");
  }
};

TEST_F(ProcessingJob, AJobEndedByAnExceptionLeavesNoProcessAndNoOutput) {
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake_ffmpeg("slow").string());
  ThrowingAppContext throwing;
  throwing.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache"));
  const auto started = std::chrono::steady_clock::now();

  EXPECT_THROW(run_job(throwing, state, stand_in_song().string(), "balanced", kCores, progress_events(throwing)), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "ffmpeg was stopped, not waited out";
  EXPECT_TRUE(our_children().empty());
  EXPECT_TRUE(files_in_jobs().empty());
  EXPECT_FALSE(state.child.has_value());
}

TEST_F(ProcessingJob, ACancelBeforeFfmpegStartsStopsItAsSoonAsItRuns) {
  ScopedEnvironment ffmpeg("TONQUEL_FFMPEG", fake_ffmpeg("slow").string());
  ASSERT_TRUE(try_accept_job(state));
  cancel_processing(state);  // while the job would be checking its input
  const auto started = std::chrono::steady_clock::now();

  EXPECT_EQ(run_job(app, state, stand_in_song().string(), "balanced", kCores, progress_events(app)).error(), "cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "ffmpeg was stopped, not waited out";
  release_job(state);
  EXPECT_TRUE(files_in_jobs().empty());
  EXPECT_TRUE(our_children().empty());
}

TEST_F(ProcessingJob, ACancelWhileIdleDoesNotReachTheNextJob) {
  cancel_processing(state);

  EXPECT_TRUE(process(make_tone_mp3(temp.path(), 1), "balanced").ok());
}

TEST_F(ProcessingJob, CancelsAtRandomMomentsLeaveNoProcessAndNoPartialFile) {
  const auto song = make_tone_mp3(temp.path(), 2);
  const auto timed = std::chrono::steady_clock::now();
  // One undisturbed run measures how long the job takes, so that the random moments below spread
  // over its whole length, from the claim to the final steps. Its output stays in the folder and
  // is counted at the end.
  ASSERT_TRUE(process(song, "strong").ok());
  const auto job_length =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timed);

  // A fixed seed repeats the same delays for the same job length; what the job is doing at each of
  // them still varies from run to run.
  std::mt19937 random(20241213);
  std::uniform_int_distribution<long> moment(0, job_length.count());
  std::size_t cancelled = 0;
  for (int round = 0; round < 16; ++round) {
    auto job = std::async(std::launch::async, [&] { return process(song, "strong"); });
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    cancel_processing(state);
    const auto answer = job.get();

    // Either end is right. A cancel that comes before the job has claimed the state, or after its
    // work is done, does not reach it, and the job then has to deliver a complete file.
    if (answer.ok()) {
      EXPECT_TRUE(std::filesystem::exists(answer.value().outputPath));
    } else {
      EXPECT_EQ(answer.error(), "cancelled");
      ++cancelled;
    }
    EXPECT_TRUE(our_children().empty()) << "round " << round;
  }
  // Guards against a run in which each cancel missed its job and nothing was tested.
  EXPECT_GT(cancelled, 0u);
  // Only finished outputs remain: the first job's and those that ended before their cancel.
  for (const auto& file : files_in_jobs()) EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
  // One file for each round that was not cancelled and one for the timed job: with 10 of the 16
  // cancelled, 16 - 10 + 1 = 7 files remain.
  EXPECT_EQ(files_in_jobs().size(), 16 - cancelled + 1);
}

}  // namespace
}  // namespace tonquel
