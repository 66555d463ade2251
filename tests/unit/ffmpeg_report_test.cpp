#include "engine/ffmpeg_report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

struct ReportCase {
  std::string name;
  std::string report;
  ProbeReport expected;
};

ProbeReport audio(double duration, std::string bit_rate, std::string codec, std::string sample_rate,
                  std::string channels) {
  return {true, duration, std::move(bit_rate), std::move(codec), std::move(sample_rate), std::move(channels)};
}

TEST(FfmpegReport, ReadsDurationAndFirstAudioStream) {
  const std::vector<ReportCase> cases = {
      {"mp3 with its cover picture listed first",
       "Input #0, mp3, from 'song.mp3':\n"
       "  Metadata:\n"
       "    title           : Stream #9: Audio: fake, 1 Hz, mono\n"
       "  Duration: 00:03:25.12, start: 0.025057, bitrate: 128 kb/s\n"
       "  Stream #0:0: Video: png, rgb24(pc, gbr/unknown/unknown), 500x500, 90k tbr, 90k tbn (attached pic)\n"
       "      Metadata:\n"
       "        comment         : Cover (front)\n"
       "  Stream #0:1: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n"
       "At least one output file must be specified\n",
       audio(205.12, "128 kb/s", "mp3", "44100 Hz", "stereo")},
      {"two audio streams: the first one answers",
       "  Duration: 00:00:02.00, start: 0.000000, bitrate: 200 kb/s\n"
       "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 125 kb/s (default)\n"
       "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 22050 Hz, mono, fltp, 63 kb/s\n",
       audio(2, "200 kb/s", "aac", "44100 Hz", "stereo")},
      {"duration and bit rate not available",
       "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
       "  Stream #0:0: Audio: mp3 (mp3float), 0 channels, fltp\n",
       audio(0, "N/A", "mp3", "", "")},
      {"a start field with a colon does not replace the duration",
       "  Duration: 00:00:10.00, start: 00:00:05.00, bitrate: 64 kb/s\n"
       "  Stream #0:0: Audio: aac, 48000 Hz, mono\n",
       audio(10, "64 kb/s", "aac", "48000 Hz", "mono")},
      {"a later duration line replaces an earlier one",
       "Duration: 00:00:01.00\nDuration: 00:01:00.00, bitrate:  96 kb/s \n Stream #0:0: Audio: mp3, 8000 Hz\n",
       audio(60, "96 kb/s", "mp3", "8000 Hz", "")},
      {"no field ends in Hz",
       "  Duration: 00:00:03.00, bitrate: 1 kb/s\n  Stream #0:0: Audio: mp3, stereo, fltp\n",
       audio(3, "1 kb/s", "mp3", "", "")},
      {"an empty description keeps its other fields",
       "  Stream #0:0: Audio: , 44100 Hz, 5.1(side), fltp\n", audio(0, "", "", "44100 Hz", "5.1(side)")},
      {"indented lines with carriage returns",
       "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.m4a':\r\n"
       " \t Duration: 01:02:03, start: 0.000000, bitrate: 256 kb/s\r\n"
       "\t  Stream #0:0(und): Audio: alac (alac / 0x63616C61), 96000 Hz, stereo, s32p (24 bit)\r\n",
       audio(3723, "256 kb/s", "alac", "96000 Hz", "stereo")},
      {"invalid UTF-8 is replaced, not dropped",
       "  Duration: 00:00:01.50, bitrate: 1\xFF kb/s\n  Stream #0:0: Audio: mp3\xFF (x), 44100 Hz, st\xE9reo\n",
       audio(1.5, "1\xEF\xBF\xBD kb/s", "mp3\xEF\xBF\xBD", "44100 Hz", "st\xEF\xBF\xBDreo")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeReport report = read_probe_report(c.report);
    EXPECT_TRUE(report.has_audio_stream);
    EXPECT_DOUBLE_EQ(report.duration_seconds, c.expected.duration_seconds);
    EXPECT_EQ(report.bit_rate, c.expected.bit_rate);
    EXPECT_EQ(report.codec, c.expected.codec);
    EXPECT_EQ(report.sample_rate, c.expected.sample_rate);
    EXPECT_EQ(report.channels, c.expected.channels);
  }
}

TEST(FfmpegReport, ReportsWithoutAnAudioStream) {
  const std::vector<std::string> reports = {
      "",
      "[in#0 @ 0x5639da564580] Error opening input: Invalid data found when processing input\n"
      "Error opening input file rnd.mp3.\n",
      "  Duration: 00:00:05.00, start: 0.000000, bitrate: 93 kb/s\n"
      "  Stream #0:0[0x1](und): Video: png (mp4v / 0x7634706D), rgb24, 16x16, 25 fps (default)\n",
      "  Stream #0:0: Audio:\n",           // trimmed, the marker loses its blank
      "  Stream #0:0: Data: Audio:x\n",    // the marker needs its blank
      "Audio: mp3, 44100 Hz, stereo\n",    // not a stream line
      "  stream #0:0: Audio: mp3, 44100 Hz, stereo\n",
  };
  for (const auto& report : reports) {
    EXPECT_FALSE(read_probe_report(report).has_audio_stream) << report;
  }
}

TEST(FfmpegReport, ClockSecondsNeedsExactlyThreeNumbers) {
  struct ClockCase {
    std::string text;
    double seconds;
  };
  const std::vector<ClockCase> cases = {
      {"00:03:25.12", 205.12},
      {"01:02:03", 3723},
      {" 00:00:01.5\t", 1.5},
      {"+1:0:0", 3600},
      {"00:00:1e1", 10},
      {"03:25", 0},        // two parts are not a clock
      {"1:2:3:4", 0},
      {"aa:01:00", 60},    // a part that is no number counts as 0
      {"00: 01:00", 0},    // blanks inside a part spoil it
      {"00:01:", 60},
      {"N/A", 0},
      {"", 0},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_DOUBLE_EQ(clock_seconds(text), seconds) << text;
  }
}

}  // namespace
}  // namespace tonquel
