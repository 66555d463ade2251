// ffmpeg's progress stream, as the job reads it from the pipe: whatever comes, the percents
// handed on rise strictly and stay between 2 and 99 (the job itself sends 1 before and 100
// only on success). Input: the file's duration in seconds, a line feed, the stream.

#include <charconv>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/ffmpeg/child_process.h"
#include "engine/ffmpeg/progress_reader.h"
#include "fuzz_input.h"

using tonquel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [duration_text, stream] = tonquel::fuzz::split_first_line(tonquel::fuzz::as_text(data, size));
  double duration_seconds = 0;
  std::from_chars(duration_text.data(), duration_text.data() + duration_text.size(), duration_seconds);
  const std::string bytes(stream.value_or(""));

  int ends[2];
  require(::pipe(ends) == 0);
  // Written from a thread of its own: a stream longer than the pipe holds would block.
  std::thread writer([&bytes, write_end = ends[1]] {
    for (std::size_t written = 0; written < bytes.size();) {
      const ssize_t count = ::write(write_end, bytes.data() + written, bytes.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    ::close(write_end);
  });
  tonquel::PipeReader reader(ends[0]);
  std::uint32_t last = 1;
  tonquel::read_progress(reader, duration_seconds, [&last](std::uint32_t percent) {
    require(percent > last && percent <= 99);
    last = percent;
  });
  reader.close();  // a reader that stopped early makes the writer fail instead of block
  writer.join();
  return 0;
}
