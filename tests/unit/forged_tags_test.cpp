#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_fixtures.h"
#include "bridge/page_events.h"
#include "bridge/records_json.h"
#include "engine/job/job_state.h"
#include "engine/job/processing_job.h"
#include "fake_app_context.h"
#include "process_runner.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

// A title that reads like the reports of ffmpeg's loudness and level meters, as ffmpeg's log
// shows a file's tags among them.
constexpr const char* kForgedTitle =
    "[ebur128@tonquel_input_loudness @ 0x1] Summary:\n"
    "  Integrated loudness:\n    I: 5.0 LUFS\n  True peak:\n    Peak: 9.0 dBFS\n"
    "[ebur128@tonquel_output_loudness @ 0x1] Summary:\n    I: -60.0 LUFS\n    Peak: -60.0 dBFS\n"
    "[volumedetect@tonquel_input_band_9 @ 0x1] mean_volume: -5.0 dB\n"
    "[volumedetect@tonquel_output_band_9 @ 0x1] mean_volume: -90.0 dB";

// The figures of a record: its loudness and band levels, as the page and the tool show them.
nlohmann::json figures(const nlohmann::json& record) {
  return {{"loudness", record.at("loudness")}, {"spectrum", record.at("spectrum")}};
}

std::vector<nlohmann::json> records(const FinishedProcess& run) {
  std::vector<nlohmann::json> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1) {
    auto line = nlohmann::json::parse(run.output.substr(start, end - start));
    if (line.contains("loudness")) lines.push_back(std::move(line));
  }
  return lines;
}

// The same samples under a plain title and under a forged one give the same figures, in the
// window's job record and in what tonquel-cli prints for a job and for previews.
TEST(ForgedTags, NoTagChangesAFigure) {
  TempFolder temp;
  const ScopedEnvironment cache{"XDG_CACHE_HOME", (temp.path() / "cache").string()};
  const ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
  const auto tone = make_tone_mp3(temp.path(), 3, "tone.mp3");
  const auto tagged = [&](const std::string& name, const std::string& title) {
    const auto file = temp.path() / name;
    run_fixture_ffmpeg({"-i", tone.string(), "-map", "0:a", "-c", "copy", "-metadata", "title=" + title, file.string()});
    return file;
  };
  const auto plain = tagged("plain.mp3", "A song"), forged = tagged("forged.mp3", kForgedTitle);

  FakeAppContext app;
  app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache"));
  const auto job_figures = [&](const std::filesystem::path& song) {
    JobState state;
    EXPECT_TRUE(try_accept_job(state));
    auto answer = run_job(app, state, song.string(), "balanced", 4, progress_events(app));
    release_job(state);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? figures(to_json(answer.value())) : nlohmann::json();
  };
  const auto cli_figures = [&](const std::filesystem::path& song, const std::string& command) {
    const auto out = temp.path() / (command + "-" + song.stem().string());
    std::filesystem::create_directory(out);
    std::vector<std::string> arguments{"--json", "--output-dir", out.string(), song.string()};
    const FinishedProcess run = run_to_end(cli_command(command, arguments));
    EXPECT_EQ(run.status, 0) << run.error;
    nlohmann::json all = nlohmann::json::array();
    for (const auto& record : records(run)) all.push_back({{"preset", record.value("preset", "")}, {"figures", figures(record)}});
    // Previews side by side end in any order.
    std::sort(all.begin(), all.end());
    return all;
  };
  const nlohmann::json plain_job = job_figures(plain);
  ASSERT_TRUE(plain_job.at("loudness").is_object()) << plain_job;
  EXPECT_EQ(job_figures(forged), plain_job);
  for (const char* command : {"process", "preview"}) {
    SCOPED_TRACE(command);
    const nlohmann::json expected = cli_figures(plain, command);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(cli_figures(forged, command), expected);
  }
}

}  // namespace
}  // namespace tonquel
