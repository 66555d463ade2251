#include "engine/preview/preview_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "fake_app_context.h"
#include "scoped_environment.h"

namespace tonquel {
namespace {

using namespace std::chrono_literals;

class PreviewRunnerTest : public ::testing::Test {
 protected:
  PreviewRunnerTest() { app.set_app_cache_dir(Outcome<std::filesystem::path>::success(temp.path() / "cache")); }

  // Starts the previews and waits for the answer.
  Outcome<PreviewExcerpt> start(const std::filesystem::path& song, const std::string& preset) {
    std::promise<Outcome<PreviewExcerpt>> answered;
    auto answer = answered.get_future();
    runner.start(app, song.string(), preset, [&answered](Outcome<PreviewExcerpt> outcome) {
      answered.set_value(std::move(outcome));
    });
    EXPECT_EQ(answer.wait_for(60s), std::future_status::ready);
    return answer.get();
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
  const auto wrapper = temp.path() / "ffmpeg";
  // Notes the start and the end of each preview's run (its output is named "preview-TIME-KEY.flac").
  write_executable(wrapper, "#!/bin/sh\nkey=$(printf '%s\\n' \"$@\" | grep -o 'preview-[0-9]*-[a-z]*' | head -n 1)\n"
                            "[ -n \"$key\" ] && echo \"start ${key##*-}\" >> '" + log.string() + "'\n'" +
                                bundled_ffmpeg().string() + "' \"$@\"\nstatus=$?\n[ -n \"$key\" ] && echo end >> '" +
                                log.string() + "'\nexit $status\n");
  const ScopedEnvironment through_wrapper{"TONQUEL_FFMPEG", wrapper.string()};
  PreviewRunner two_at_once{8};
  std::promise<Outcome<PreviewExcerpt>> answered;
  auto answer = answered.get_future();
  two_at_once.start(app, song.string(), "deep", [&answered](Outcome<PreviewExcerpt> outcome) {
    answered.set_value(std::move(outcome));
  });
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

  std::ifstream log_lines(log);
  std::vector<std::string> runs;
  for (std::string line; std::getline(log_lines, line);) runs.push_back(line);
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
    });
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
