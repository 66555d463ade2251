/*
 * Several starts of the program are played inside one process: the first SingleInstance claims the
 * id, and later ones under the same id must hand over their file, or just the start itself, as the
 * first one's callbacks show.
 */
#include "shell/single_instance.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "base/utf8_path.h"

namespace tonquel {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstance, ALaterStartHandsItsFileToTheRunningOne) {
  // The process id keeps test runs that overlap from finding each other's instance.
  const std::string id = "de.tonquel.TonquelAudio.test." + std::to_string(GetCurrentProcessId());
  std::vector<std::string> opened;
  int presented = 0;
  SingleInstance running(id, {[&](std::string path) { opened.push_back(std::move(path)); }, [&] { ++presented; }});
  ASSERT_EQ(running.claim(std::nullopt), Instance::first);

  SingleInstance later(id, {[](std::string) { ADD_FAILURE() << "the later start opened a file"; }, [] {}});
  const fs::path song = fs::temp_directory_path() / fs::path(u8"Grüße ♪.mp3");
  EXPECT_EQ(later.claim(utf8_from_path(song)), Instance::handed_over);
  EXPECT_EQ(opened, std::vector<std::string>{utf8_from_path(song)});
  EXPECT_EQ(presented, 1);

  SingleInstance bare(id, {[](std::string) {}, [] {}});
  EXPECT_EQ(bare.claim(std::nullopt), Instance::handed_over);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(presented, 2);
}

}  // namespace
}  // namespace tonquel
