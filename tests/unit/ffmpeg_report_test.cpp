/*
 * Feeds texts shaped like ffmpeg's report on an input to read_probe_report and compares the fields
 * it reads out of them. One table holds reports with a usable audio stream and the values expected
 * from each; the other holds reports that must count as having none, forged lines among them. The
 * last two tests take the helpers that turn a clock text and a sample rate field into numbers,
 * where a text they cannot use gives 0.
 */
#include "engine/ffmpeg/ffmpeg_report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

// One report text and the fields expected from it; name only labels a failure.
struct ReportCase {
  std::string name;
  std::string report;
  ProbeReport expected;
};

// Builds the expected report for a case with audio. The values go in by position and four strings
// stand in a row, so two of them swapped would still compile. The estimated flag has no parameter
// here; the case that needs it sets it afterwards.
ProbeReport audio(double duration, std::string bit_rate, std::string codec, std::string sample_rate,
                  std::string channels, bool other_timed_streams = false) {
  ProbeReport report{true, duration, std::move(bit_rate), std::move(codec), std::move(sample_rate), std::move(channels)};
  report.other_timed_streams = other_timed_streams;
  return report;
}

TEST(FfmpegReport, ReadsDurationAndFirstAudioStream) {
  // Durations are hours times 3600 plus minutes times 60 plus seconds, so 00:03:25.12 gives
  // 205.12. The bit rate is the one on the duration line: 200 kb/s in the second case, not the
  // stream's 125. A picture marked (attached pic) leaves other_timed_streams false, while a video
  // track without that mark, or a second audio stream, sets it. Two duration fields on one line
  // are allowed and the last wins, which gives 60 and not 1; two separate duration lines are
  // refused in the next test.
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
      {"two audio streams: the first one answers, and the duration may be the other's",
       "  Duration: 00:00:02.00, start: 0.000000, bitrate: 200 kb/s\n"
       "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 125 kb/s (default)\n"
       "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 22050 Hz, mono, fltp, 63 kb/s\n",
       audio(2, "200 kb/s", "aac", "44100 Hz", "stereo", true)},
      {"a video track before the audio may run longer",
       "  Duration: 00:00:02.00, start: 0.000000, bitrate: 93 kb/s\n"
       "  Stream #0:0[0x1](und): Video: png (mp4v / 0x7634706D), rgb24, 16x16, 25 fps (default)\n"
       "  Stream #0:1[0x2](und): Audio: aac (LC), 44100 Hz, stereo, fltp, 125 kb/s (default)\n",
       audio(2, "93 kb/s", "aac", "44100 Hz", "stereo", true)},
      {"duration and bit rate not available",
       "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
       "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, mono, fltp\n",
       audio(0, "N/A", "mp3", "44100 Hz", "mono")},
      {"a start field with a colon does not replace the duration",
       "  Duration: 00:00:10.00, start: 00:00:05.00, bitrate: 64 kb/s\n"
       "  Stream #0:0: Audio: aac, 48000 Hz, mono\n",
       audio(10, "64 kb/s", "aac", "48000 Hz", "mono")},
      {"a later duration field replaces an earlier one",
       "Duration: 00:00:01.00, 00:01:00.00, bitrate:  96 kb/s \n Stream #0:0: Audio: mp3, 8000 Hz\n",
       audio(60, "96 kb/s", "mp3", "8000 Hz", "")},
      {"an infinite or undefined duration reads as 0",
       "  Duration: inf:00:00, bitrate: 1 kb/s\n  Stream #0:0: Audio: mp3, 8000 Hz, mono\n",
       audio(0, "1 kb/s", "mp3", "8000 Hz", "mono")},
      {"the input's echoed name is no part of the report",
       "Input #0, mp3, from 'file:/in/z\n  Duration: 00:09:00.00\n  Stream #0:0: Audio: fake, 99 Hz, evil\n.mp3':\n"
       "  Duration: 00:00:02.00, start: 0.025057, bitrate: 129 kb/s\n"
       "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n",
       audio(2, "129 kb/s", "mp3", "44100 Hz", "stereo")},
      {"an empty description keeps its other fields",
       "  Stream #0:0: Audio: , 44100 Hz, 5.1(side), fltp\n", audio(0, "", "", "44100 Hz", "5.1(side)")},
      {"indented lines with carriage returns",
       "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.m4a':\r\n"
       " \t Duration: 01:02:03, start: 0.000000, bitrate: 256 kb/s\r\n"
       "\t  Stream #0:0(und): Audio: alac (alac / 0x63616C61), 96000 Hz, stereo, s32p (24 bit)\r\n",
       audio(3723, "256 kb/s", "alac", "96000 Hz", "stereo")},
      {"a duration ffmpeg guessed from the bit rate",
       "[mp3 @ 0x55d0c8a3e780] Estimating duration from bitrate, this may be inaccurate\n"
       "  Duration: 00:04:01.35, start: 0.000000, bitrate: 190 kb/s\n"
       "  Stream #0:0: Audio: mp3 (mp3float), 48000 Hz, stereo, fltp, 190 kb/s\n",
       [] {
         ProbeReport guessed = audio(241.35, "190 kb/s", "mp3", "48000 Hz", "stereo");
         // The time is read as usual, 4 x 60 + 1.35 = 241.35; the notice about estimating from the
         // bit rate is what sets this flag.
         guessed.duration_estimated = true;
         return guessed;
       }()},
      {"invalid UTF-8 is replaced, not dropped",
       "  Duration: 00:00:01.50, bitrate: 1\xFF kb/s\n  Stream #0:0: Audio: mp3\xFF (x), 44100 Hz, st\xE9reo\n",
       audio(1.5, "1\xEF\xBF\xBD kb/s", "mp3\xEF\xBF\xBD", "44100 Hz", "st\xEF\xBF\xBDreo")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets the same input name, though only one report echoes it. The name contains
    // line breaks, a duration of 00:09:00 and an audio stream; if the echo were not left out,
    // those lines would count beside the real ones. That case expects 2 seconds, not 540.
    const ProbeReport report = read_probe_report(c.report, "file:/in/z\n  Duration: 00:09:00.00\n"
                                                           "  Stream #0:0: Audio: fake, 99 Hz, evil\n.mp3");
    EXPECT_TRUE(report.has_audio_stream);
    // A sum such as 180 + 25.12 may miss the literal 205.12 by a rounding step, which this
    // comparison tolerates and an exact one would not.
    EXPECT_DOUBLE_EQ(report.duration_seconds, c.expected.duration_seconds);
    EXPECT_EQ(report.bit_rate, c.expected.bit_rate);
    EXPECT_EQ(report.codec, c.expected.codec);
    EXPECT_EQ(report.sample_rate, c.expected.sample_rate);
    EXPECT_EQ(report.channels, c.expected.channels);
    EXPECT_EQ(report.duration_estimated, c.expected.duration_estimated);
    EXPECT_EQ(report.other_timed_streams, c.expected.other_timed_streams);
  }
}

TEST(FfmpegReport, ReportsWithoutAnAudioStream) {
  // A text belongs here for one of three reasons: no line names an audio stream of input 0 in the
  // exact form expected, upper and lower case included; the first such stream gives neither rate
  // nor channels; or the duration or stream lines contradict each other.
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
      "  Stream #1:0: Audio: mp3, 44100 Hz, stereo\n",  // not the input's stream
      // Random bytes: a stream with neither rate nor channels is no audio, and it is the
      // first audio stream, the one processing would take.
      "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
      "  Stream #0:0: Audio: mp3 (mp3float), 0 channels, fltp\n"
      "  Stream #0:1: Audio: aac, 44100 Hz, stereo\n",
      // Lines forged by a tag name come on top of the real ones: a second duration line, or
      // stream numbers out of order, and nothing in the report is believed.
      "  Metadata:\n    k\n  Duration: 00:09:00.00, bitrate: 1 kb/s\n    x               : v\n"
      "  Duration: 00:00:02.00, bitrate: 128 kb/s\n"
      "  Stream #0:0: Audio: mp3, 44100 Hz, stereo\n",
      "  Metadata:\n    k\n  Stream #0:0: Audio: injected, 1 Hz\n    x               : v\n"
      "  Duration: 00:00:02.00, bitrate: 128 kb/s\n"
      "  Stream #0:0: Audio: mp3, 44100 Hz, stereo\n",
      "  Duration: 00:00:02.00, bitrate: 128 kb/s\n"
      "  Stream #0:0: Video: png, rgb24, 16x16\n"
      "      Metadata:\n        k\n  Stream #0:2: Audio: injected, 1 Hz, mono\n"
      "  Stream #0:1: Audio: mp3, 44100 Hz, stereo\n",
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
  // Blanks around the whole text are dropped, but one inside a part makes that part count as 0, so
  // "00: 01:00" gives 0 although its middle part looks like one minute. Signs and exponents are
  // accepted: 1e1 is 10 seconds. An empty last part also counts as 0, which leaves 60 for
  // "00:01:".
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
      {"inf:00:00", 0},    // durations are finite and not negative
      {"00:00:nan", 0},
      {"-1:00:00", 0},
      {"N/A", 0},
      {"", 0},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_DOUBLE_EQ(clock_seconds(text), seconds) << text;
  }
}

TEST(FfmpegReport, SampleRateHzReadsTheRateField) {
  EXPECT_EQ(sample_rate_hz("44100 Hz"), 44100);
  EXPECT_EQ(sample_rate_hz("8000 Hz"), 8000);
  // The field must be a positive number, a blank and Hz. 44100 kHz gives 0 and is not scaled, and
  // a number without its unit gives 0 as well.
  for (const char* field : {"", "Hz", " Hz", "44100", "44100 kHz", "0 Hz", "-8000 Hz", "x44100 Hz"}) {
    EXPECT_EQ(sample_rate_hz(field), 0) << field;
  }
}

}  // namespace
}  // namespace tonquel
