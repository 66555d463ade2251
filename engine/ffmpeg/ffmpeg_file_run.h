#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/ffmpeg/ffmpeg_slot.h"

namespace tonquel {

// Reads a run's standard output while it runs.
using OutputReader = std::function<void(PipeReader& standard_output)>;

// What a run wrote: the outputs' sizes, in their order.
struct WrittenFiles {
  std::vector<std::uintmax_t> sizes;
};

// One ffmpeg run that writes files, to its end. Both of ffmpeg's output streams are drained
// while it runs, standard output by `read_output` (if given; to its end afterwards in any
// case), and its handle waits in state.child, where a cancel reaches it. The answer is what it
// wrote, or the error: "ffmpeg_missing" when it could not start, "cancelled" when
// state.cancelled was set at any time before the end, and "ffmpeg_failed" with the last lines of
// its complaints when it failed or left an output missing or empty. Whatever the answer but
// success, no output is left behind.
Outcome<WrittenFiles> run_ffmpeg_into_files(FfmpegSlot& state, ProcessCommand command,
                                            const std::vector<std::filesystem::path>& outputs,
                                            const OutputReader& read_output = {});

}  // namespace tonquel
