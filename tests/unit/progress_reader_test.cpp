/*
 * Feeds prepared ffmpeg progress text to read_progress through a real file descriptor and compares
 * the percents it calls back with. One test walks a table of short streams, covering rounding,
 * repeated or falling times, unusable values and odd line endings. The other sends a long run of
 * full blocks, so that lines get split between reads.
 */
#include "engine/ffmpeg/progress_reader.h"

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <fcntl.h>

#include <gtest/gtest.h>

#include "audio_fixtures.h"

namespace tonquel {
namespace {

// The percents read_progress reports for this stream; a file stands in for ffmpeg's pipe.
std::vector<std::uint32_t> reported(const std::string& stream, double duration_seconds) {
  TempFolder temp;
  write_file(temp.path() / "progress", stream);
  PipeReader reader(::open((temp.path() / "progress").c_str(), O_RDONLY | O_CLOEXEC));
  std::vector<std::uint32_t> percents;
  read_progress(reader, duration_seconds, [&](std::uint32_t percent) { percents.push_back(percent); });
  return percents;
}

// One block as ffmpeg writes it with "-progress pipe:1".
std::string progress_block(int seconds) {
  char out_time[64];
  std::snprintf(out_time, sizeof out_time, "%02d:%02d:%02d.000000", seconds / 3600, seconds / 60 % 60, seconds % 60);
  // The LL suffix makes the product 64-bit; in a 32-bit int it would overflow from 2148 seconds
  // on.
  const std::string micros = std::to_string(seconds * 1000000LL);
  return "bitrate= 190.3kbits/s\ntotal_size=" + std::to_string(seconds * 24000) + "\nout_time_us=" + micros +
         "\nout_time_ms=" + micros + "\nout_time=" + out_time + "\ndup_frames=0\ndrop_frames=0\nspeed=21.3x\n" +
         "progress=continue\n";
}

TEST(ProgressReader, ReportsOnlyIncreasesOfTheOutTimeShare) {
  struct Case {
    const char* what;
    double duration_seconds;
    std::string stream;
    std::vector<std::uint32_t> percents;
  };
  // The expected values fit 1 + 98 * time / duration, rounded: 10 s of 200 s gives 5.9, so 6, and
  // 180 s gives 89.2, so 89. For 3 s of 196 s it is exactly 2.5, which must become 3. The result
  // stops at 99, and a time of zero reports nothing.
  const Case cases[] = {
      {"half of 200 s", 200, "out_time=00:01:40.000000\n", {50}},
      {"the same value again", 200, "out_time=00:01:40.000000\nout_time=00:01:40.000000\n", {50}},
      {"rising values", 200, "out_time=00:00:10.000000\nout_time=00:01:40.000000\nout_time=00:03:00.000000\n",
       {6, 50, 89}},
      {"a lower value after a higher one", 200, "out_time=00:01:40.000000\nout_time=00:00:50.000000\n", {50}},
      {"past the end", 200, "out_time=00:05:00.000000\nout_time=10:00:00.000000\n", {99}},
      {"halves round away from zero", 196, "out_time=00:00:03.000000\n", {3}},
      {"unknown duration", 0, "out_time=00:01:40.000000\n", {}},
      {"negative duration", -5, "out_time=00:01:40.000000\n", {}},
      {"N/A", 200, "out_time=N/A\n", {}},
      {"zero", 200, "out_time=00:00:00.000000\n", {}},
      {"negative times", 200, "out_time=-00:00:00.023220\nout_time=-01:00:00.000000\n", {}},
      {"out_time_us and out_time_ms", 200, "out_time_us=100000000\nout_time_ms=100000000\n", {}},
      {"carriage returns", 200, "out_time=00:01:40.000000\r\n", {50}},
      {"a last line without line feed", 200, "progress=continue\nout_time=00:01:40.000000", {50}},
      {"not valid UTF-8 ends the reading", 200,
       "out_time=00:00:10.000000\nencoder=\xFF\xFE\nout_time=00:01:40.000000\n", {6}},
  };
  for (const auto& c : cases) EXPECT_EQ(reported(c.stream, c.duration_seconds), c.percents) << c.what;
}

TEST(ProgressReader, FollowsLinesAcrossTheReadBuffer) {
  // 98 blocks of about 230 bytes: the lines straddle the 8192-byte reads several times.
  std::string stream;
  // Block n stands at 2n seconds of 196, which is 1 + n percent, so every block raises the value
  // by exactly one and a lost or garbled line leaves a gap.
  for (int block = 1; block <= 98; ++block) stream += progress_block(2 * block);
  stream += "progress=end\n";

  std::vector<std::uint32_t> every_percent(98);
  // Fills in 2 to 99, one value per block.
  std::iota(every_percent.begin(), every_percent.end(), 2u);
  EXPECT_EQ(reported(stream, 196), every_percent);
}

}  // namespace
}  // namespace tonquel
