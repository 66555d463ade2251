#include "engine/preview/preview_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/page_events.h"
#include "audio_fixtures.h"
#include "fake_app_context.h"
#include "scoped_environment.h"
#include "printed_errors.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;

// An ffmpeg that notes the start ("start KEY") and the end ("end") of each preview's run in the
// log (its output is named "preview-TIME-KEY.flac"). A run of the key `stalled`, if given,
// writes the start of its output and waits there until the file `until` exists.
std::filesystem::path logging_ffmpeg(const std::filesystem::path& folder, const std::filesystem::path& log,
                                     const std::string& stalled = "", const std::filesystem::path& until = {}) {
  const auto wrapper = folder / "ffmpeg";
  std::string script =
      "#!/bin/sh\nkey=$(printf '%s\\n' \"$@\" | grep -o 'preview-[0-9]*-[a-z]*' | head -n 1)\n"
      "[ -n \"$key\" ] && echo \"start ${key##*-}\" >> '" + log.string() + "'\n";
  if (!stalled.empty()) {
    script += "if [ \"${key##*-}\" = '" + stalled + "' ]; then\n"
              "  printf '%s\\n' \"$@\" | grep 'preview-[0-9]*-[a-z]*\\.flac$' |\n"
              "    while read -r out; do : > \"$out\"; done\n"
              "  while [ ! -e '" + until.string() + "' ]; do sleep 0.02; done\nfi\n";
  }
  script += "'" + bundled_ffmpeg().string() + "' \"$@\"\nstatus=$?\n[ -n \"$key\" ] && echo end >> '" + log.string() +
            "'\nexit $status\n";
  write_executable(wrapper, script);
  return wrapper;
}

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The previews' files under the folder, and whether a process runs with the text in its command
// line.
std::set<std::filesystem::path> previews_under(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("preview-")) files.insert(entry.path());
  }
  return files;
}

bool process_runs_with(const std::string& text) {
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(process.path() / "cmdline", std::ios::binary);
    const std::string command_line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (command_line.find(text) != std::string::npos) return true;
  }
  return false;
}

class PreviewRunnerTest : public ::testing::Test {
 protected:
  PreviewRunnerTest() { app.set_app_cache_dir(TextOutcome<std::filesystem::path>::success(temp.path() / "cache")); }

  // Starts the previews and waits for the answer.
  Outcome<PreviewExcerpt> start(PreviewRunner& previews, const std::filesystem::path& song, const std::string& preset) {
    std::promise<Outcome<PreviewExcerpt>> answered;
    auto answer = answered.get_future();
    previews.start(app, song.string(), preset, [&answered](Outcome<PreviewExcerpt> outcome) {
      answered.set_value(std::move(outcome));
    }, preview_ready_events(app));
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
    return answer.get();
  }

  Outcome<PreviewExcerpt> start(const std::filesystem::path& song, const std::string& preset) {
    return start(runner, song, preset);
  }

  // The preview-ready payloads so far.
  std::vector<nlohmann::ordered_json> ready() const {
    std::vector<nlohmann::ordered_json> payloads;
    for (const auto& event : app.events()) {
      if (event.name == "preview-ready") payloads.push_back(event.payload);
    }
    return payloads;
  }

  // Waits until this many previews were announced.
  std::vector<nlohmann::ordered_json> wait_for_ready(std::size_t count) const {
    for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;) {
      if (ready().size() >= count) break;
      std::this_thread::sleep_for(20ms);
    }
    return ready();
  }

  TempFolder temp;
  FakeAppContext app;
  ScopedEnvironment no_override{"TONQUEL_FFMPEG", std::nullopt};
  PreviewRunner runner{2};
};

TEST_F(PreviewRunnerTest, TheChosenPresetComesFirstAndCancellingDeletesEveryPreview) {
  const auto song = make_tone_mp3(temp.path(), 2, "song.mp3");
  auto excerpt = start(song, "strong");
  ASSERT_TRUE(excerpt.ok()) << excerpt.error();
  EXPECT_EQ(excerpt.value().start, 0) << "a song shorter than the excerpt is previewed whole";
  EXPECT_NEAR(excerpt.value().seconds, 2, 0.05);

  const auto previews = wait_for_ready(7);
  ASSERT_EQ(previews.size(), 7u);
  // The chosen preset's and the original come together, whichever ends first; two cores make the
  // others one after another.
  const std::set<std::string> first_two{previews[0].at("preset"), previews[1].at("preset")};
  EXPECT_EQ(first_two, (std::set<std::string>{"strong", "original"}));
  const std::vector<std::string> others{"gentle", "balanced", "deep", "rescue", "total"};
  for (std::size_t i = 0; i < others.size(); ++i) EXPECT_EQ(previews[i + 2].at("preset"), others[i]);
  const auto granted = app.granted_files();
  for (std::size_t i = 0; i < previews.size(); ++i) {
    const std::filesystem::path file = previews[i].at("path").get<std::string>();
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(std::find(granted.begin(), granted.end(), file), granted.end()) << "the page may play " << file;
  }

  runner.stop();
  for (const auto& preview : previews) {
    EXPECT_FALSE(std::filesystem::exists(preview.at("path").get<std::string>())) << "cleared with the previews";
  }
}

// Another song replaces the previews of the one before, whose files go; the same song with
// another preset moves that preset to the front of those still to be made.
TEST_F(PreviewRunnerTest, AnotherSongReplacesThePreviewsAndTheSameSongReordersThem) {
  const auto first = make_tone_mp3(temp.path(), 2, "first.mp3");
  const auto second = make_tone_m4a(temp.path(), 2, "second.m4a");
  ASSERT_TRUE(start(first, "gentle").ok());
  const auto of_first = wait_for_ready(1);
  ASSERT_GE(of_first.size(), 1u);

  ASSERT_TRUE(start(second, "balanced").ok());
  EXPECT_FALSE(std::filesystem::exists(of_first[0].at("path").get<std::string>()));
  const std::size_t before = ready().size();
  ASSERT_TRUE(start(second, "total").ok());
  // Those already written are announced again, so a preset may come twice.
  std::vector<std::string> of_second;
  for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;) {
    const auto all = ready();
    of_second.clear();
    for (std::size_t i = before; i < all.size(); ++i) of_second.push_back(all[i].at("preset"));
    if (std::set<std::string>(of_second.begin(), of_second.end()).size() == 7) break;
    std::this_thread::sleep_for(20ms);
  }
  const auto at = [&of_second](const char* key) {
    return std::find(of_second.begin(), of_second.end(), key) - of_second.begin();
  };
  for (const char* later : {"gentle", "strong", "deep", "rescue"}) {
    EXPECT_LT(at("total"), at(later)) << "total was asked for before " << later << " was begun";
  }
  runner.stop();
}

// With cores for two previews at once (one keeps three busy on a song that the excerpt covers),
// the chosen preset's is made with the original beside it, and the others two at a time; every
// preview is still written once.
TEST_F(PreviewRunnerTest, PlentyOfCoresMakeTwoPreviewsAtOnce) {
  const auto song = make_tone_mp3(temp.path(), 3, "song.mp3");
  const auto log = temp.path() / "runs.log";
  const ScopedEnvironment through_wrapper{"TONQUEL_FFMPEG", logging_ffmpeg(temp.path(), log).string()};
  PreviewRunner two_at_once{8};
  std::promise<Outcome<PreviewExcerpt>> answered;
  auto answer = answered.get_future();
  two_at_once.start(app, song.string(), "deep", [&answered](Outcome<PreviewExcerpt> outcome) {
    answered.set_value(std::move(outcome));
  }, preview_ready_events(app));
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  ASSERT_TRUE(answer.get().ok());
  const auto previews = wait_for_ready(7);
  ASSERT_EQ(previews.size(), 7u);
  std::set<std::string> presets;
  for (const auto& preview : previews) {
    EXPECT_TRUE(std::filesystem::exists(preview.at("path").get<std::string>()));
    presets.insert(preview.at("preset"));
  }
  EXPECT_EQ(presets.size(), 7u) << "each preview once";

  const auto runs = lines_of(log);
  ASSERT_EQ(runs.size(), 14u);
  EXPECT_EQ((std::set<std::string>{runs[0], runs[1]}), (std::set<std::string>{"start deep", "start original"}))
      << "the chosen preset's preview is made with the original beside it";
  int running = 0;
  int most = 0;
  for (const auto& run : runs) most = std::max(most, run == "end" ? --running : ++running);
  EXPECT_EQ(most, 2) << "the others two at once, never more";
  two_at_once.stop();
  for (const auto& preview : previews) EXPECT_FALSE(std::filesystem::exists(preview.at("path").get<std::string>()));
}

// A job holds the previews: those written stay, the one it stopped loses its partial file and its
// ffmpeg, and the song's next request announces the kept ones again at once and makes only those
// missing, the asked-for preset's first.
TEST_F(PreviewRunnerTest, AJobKeepsTheWrittenPreviewsAndTheSongsNextRequestMakesOnlyTheRest) {
  const auto song = make_tone_mp3(temp.path(), 3, "song.mp3");
  const auto log = temp.path() / "runs.log";
  const auto release = temp.path() / "release";
  // Made one after another: balanced with the original beside it, then gentle, then strong, which
  // stalls.
  const auto wrapper = logging_ffmpeg(temp.path(), log, "strong", release);
  const ScopedEnvironment through_wrapper{"TONQUEL_FFMPEG", wrapper.string()};
  ASSERT_TRUE(start(song, "balanced").ok());
  const auto kept = wait_for_ready(3);
  ASSERT_EQ(kept.size(), 3u);
  for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    if (previews_under(temp.path() / "cache").size() > kept.size()) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(lines_of(log).back(), "start strong");
  ASSERT_EQ(previews_under(temp.path() / "cache").size(), kept.size() + 1) << "the stalled preview was begun";

  runner.hold();
  std::set<std::filesystem::path> kept_files;
  for (const auto& preview : kept) kept_files.insert(preview.at("path").get<std::string>());
  EXPECT_EQ(previews_under(temp.path() / "cache"), kept_files) << "the stopped preview's partial file went";
  EXPECT_FALSE(process_runs_with(wrapper.string())) << "the stopped preview's ffmpeg ended";
  const std::size_t runs_before = lines_of(log).size();

  write_file(release, "");
  ASSERT_TRUE(start(song, "total").ok());
  const auto all = wait_for_ready(kept.size() + 7);
  ASSERT_EQ(all.size(), kept.size() + 7);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(all[kept.size() + i], kept[i]) << "announced again as it was";
  const std::set<std::string> missing{"strong", "deep", "rescue", "total"};
  std::set<std::string> made;
  for (std::size_t i = 2 * kept.size(); i < all.size(); ++i) made.insert(all[i].at("preset"));
  EXPECT_EQ(made, missing);
  const auto runs = lines_of(log);
  std::vector<std::string> started_again;
  for (std::size_t i = runs_before; i < runs.size(); ++i) {
    if (runs[i] != "end") started_again.push_back(runs[i].substr(std::string("start ").size()));
  }
  ASSERT_EQ(started_again.size(), 4u) << "none of the kept ones was made again";
  EXPECT_EQ(std::set<std::string>(started_again.begin(), started_again.end()), missing);
  // The first two are made together: the asked-for one and the next in the usual order.
  EXPECT_EQ(std::set<std::string>(started_again.begin(), started_again.begin() + 2),
            (std::set<std::string>{"total", "strong"}));

  runner.stop();
  EXPECT_TRUE(previews_under(temp.path() / "cache").empty());
}

// Held previews still end as before: with a change of the song under its name, another song, a
// cancel, or the runner's end.
TEST_F(PreviewRunnerTest, HeldPreviewsEndWithAChangedSongAnotherSongACancelOrTheEnd) {
  const auto other = make_tone_m4a(temp.path(), 2, "other.m4a");
  for (const std::string ending : {"changed", "another", "cancel", "end"}) {
    SCOPED_TRACE(ending);
    const auto folder = temp.path() / ending;
    std::filesystem::create_directories(folder);
    const auto song = make_tone_mp3(folder, 2, "song.mp3");
    auto previews = std::make_unique<PreviewRunner>(2);
    const std::size_t before = ready().size();
    ASSERT_TRUE(start(*previews, song, "gentle").ok());
    ASSERT_GT(wait_for_ready(before + 1).size(), before);
    previews->hold();
    const auto kept = ready();
    std::set<std::filesystem::path> kept_files;
    for (std::size_t i = before; i < kept.size(); ++i) kept_files.insert(kept[i].at("path").get<std::string>());

    if (ending == "changed") {
      make_tone_mp3(folder, 3, "song.mp3");
      ASSERT_TRUE(start(*previews, song, "gentle").ok());
      const auto anew = wait_for_ready(kept.size() + 7);
      std::set<std::string> made;
      for (std::size_t i = kept.size(); i < anew.size(); ++i) {
        made.insert(anew[i].at("preset"));
        EXPECT_FALSE(kept_files.contains(anew[i].at("path").get<std::string>())) << "made anew";
      }
      EXPECT_EQ(made.size(), 7u);
    } else if (ending == "another") {
      ASSERT_TRUE(start(*previews, other, "gentle").ok());
    } else if (ending == "cancel") {
      previews->cancel();
    } else {
      previews.reset();
    }
    for (const auto& file : kept_files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
}

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A burst of requests, each for another song than the one before, as a page may send while the
// user clicks through files: the previews are made on one thread, every request but the running
// one and the last is dropped before it starts anything, and the last is answered.
TEST_F(PreviewRunnerTest, ABurstOfRequestsKeepsOneThreadAndDropsTheSupersededOnes) {
  const std::filesystem::path songs[] = {make_tone_mp3(temp.path(), 2, "a.mp3"),
                                         make_tone_m4a(temp.path(), 2, "b.m4a")};
  constexpr int kRequests = 2000;
  const std::size_t threads_before = thread_count();
  std::size_t most_threads = threads_before;
  std::atomic<int> answered{0};
  std::atomic<int> cancelled{0};
  for (int request = 0; request < kRequests; ++request) {
    runner.start(app, songs[request % 2].string(), "gentle", [&](const Outcome<PreviewExcerpt>& outcome) {
      if (!outcome.ok() && outcome.error() == "cancelled") ++cancelled;
      ++answered;
    }, preview_ready_events(app));
    most_threads = std::max(most_threads, thread_count());
  }
  // The runner's thread, and the one that drains a running ffmpeg's error stream.
  EXPECT_LE(most_threads, threads_before + 2);
  EXPECT_GE(cancelled.load(), kRequests - 2) << "answered at once, not after previews of their own";

  const auto last = start(songs[0], "balanced");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(answered.load(), kRequests);
  runner.stop();
}

}  // namespace
}  // namespace tonquel
