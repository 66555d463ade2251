/*
 * Checks which path locate_ffmpeg answers: a regular file named by TONQUEL_FFMPEG comes first,
 * then bin/ffmpeg under the context's resource folder. The fixture makes both files anew for each
 * test, and scoped objects change the variable, so a test moves between the two answers by opening
 * and closing scopes.
 */
#include "engine/ffmpeg/ffmpeg_locator.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "fake_app_context.h"
#include "scoped_environment.h"

namespace tonquel {
namespace {

// A resource folder holding bin/ffmpeg, and a separate executable for TONQUEL_FFMPEG.
class FfmpegLocator : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_.path() / "resources" / "bin");
    write_file(bundled_, "#!/bin/sh\n");
    write_file(chosen_, "#!/bin/sh\n");
    app_.set_resource_dir(temp_.path() / "resources");
  }

  // Declared first, since bundled_ and chosen_ are built from its path and members are initialised
  // in declaration order.
  TempFolder temp_;
  FakeAppContext app_;
  const std::filesystem::path bundled_ = temp_.path() / "resources" / "bin" / "ffmpeg";
  const std::filesystem::path chosen_ = temp_.path() / "chosen-ffmpeg";
};

TEST_F(FfmpegLocator, EnvironmentVariableWinsAndIsAnsweredUnchanged) {
  ScopedEnvironment chosen("TONQUEL_FFMPEG", chosen_.string());
  EXPECT_EQ(locate_ffmpeg(app_), chosen_);

  // Relative to the working folder, and not made absolute.
  const auto relative = std::filesystem::relative(chosen_);
  ScopedEnvironment relative_value("TONQUEL_FFMPEG", relative.string());
  EXPECT_EQ(locate_ffmpeg(app_).native(), relative.native());

  // A link to a regular file counts, and the answer is the link's own path, not its target's.
  std::filesystem::create_symlink(chosen_, temp_.path() / "link-to-ffmpeg");
  ScopedEnvironment link("TONQUEL_FFMPEG", (temp_.path() / "link-to-ffmpeg").string());
  EXPECT_EQ(locate_ffmpeg(app_), temp_.path() / "link-to-ffmpeg");
}

TEST_F(FfmpegLocator, EnvironmentValuesThatNameNoRegularFileAreSkipped) {
  // The link itself exists but leads nowhere, so a check that did not follow links would accept
  // it.
  std::filesystem::create_symlink(temp_.path() / "nowhere", temp_.path() / "dangling");
  for (const auto& value : {temp_.path().string(), (temp_.path() / "missing").string(),
                            (temp_.path() / "dangling").string(), std::string()}) {
    ScopedEnvironment skipped("TONQUEL_FFMPEG", value);
    EXPECT_EQ(locate_ffmpeg(app_), bundled_) << value;
  }
}

TEST_F(FfmpegLocator, SearchesAnewOnEveryCall) {
  ScopedEnvironment unset("TONQUEL_FFMPEG", std::nullopt);
  EXPECT_EQ(locate_ffmpeg(app_), bundled_);
  {
    ScopedEnvironment chosen("TONQUEL_FFMPEG", chosen_.string());
    EXPECT_EQ(locate_ffmpeg(app_), chosen_);
  }
  // The value set in the block has ended with it, so an answer remembered from the last call would
  // fail here.
  EXPECT_EQ(locate_ffmpeg(app_), bundled_);
  std::filesystem::remove(bundled_);
  std::filesystem::create_directory(bundled_);  // a folder of that name does not count
  EXPECT_NE(locate_ffmpeg(app_), bundled_);
}

}  // namespace
}  // namespace tonquel
