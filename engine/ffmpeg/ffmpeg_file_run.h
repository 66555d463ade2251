#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bridge/job_state.h"
#include "bridge/outcome.h"
#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// Reports a run's progress in whole percent: 1 once ffmpeg runs, then every rise up to 99.
using ProgressSink = std::function<void(std::uint32_t percent)>;

// What a run wrote: the outputs' sizes, in their order, and ffmpeg's log (its standard error),
// where filters that measure report.
struct WrittenFiles {
  std::vector<std::uintmax_t> sizes;
  std::string log;
};

// One ffmpeg run that writes files, to its end. Both of ffmpeg's output streams are drained
// while it runs, standard output as ffmpeg's progress stream (reported to `progress`, if given,
// against the duration), and its handle waits in state.child, where a cancel reaches it. The
// answer is what it wrote, or the error text: "ffmpeg_missing" when it
// could not start, "cancelled" when state.cancelled was set at any time before the end, and
// "ffmpeg_failed" with the last lines of its complaints when it failed or left an output
// missing or empty. Whatever the answer but success, no output is left behind.
Outcome<WrittenFiles> run_ffmpeg_into_files(JobState& state, ProcessCommand command,
                                                           const std::vector<std::filesystem::path>& outputs,
                                                           double duration_seconds = 0,
                                                           const ProgressSink& progress = {});

}  // namespace tonquel
