#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "engine/ffmpeg/child_process.h"
#include "engine/ffmpeg/ffmpeg_file_run.h"
#include "engine/ffmpeg/ffmpeg_slot.h"
#include "engine/meters/sound_change.h"

namespace tonquel {

// Reports a run's progress in whole percent: 1 once ffmpeg runs, then every rise up to 99.
using ProgressSink = std::function<void(std::uint32_t percent)>;

// What a metered run wrote: its outputs' sizes, the frames its output decodes to (0 when none
// could be read), and the loudness and band levels of what it read and of what it wrote, each
// missing when a side could not be measured.
struct MeteredFiles {
  std::vector<std::uintmax_t> sizes;
  std::int64_t written_frames = 0;
  std::optional<LoudnessChange> loudness;
  std::optional<SpectrumChange> spectrum;
};

// The input side of a metered run: the file, and the filters its first audio stream passes
// before it is measured (an excerpt's trim, or none).
struct MeteredInput {
  std::string url;
  std::string chain;
};

// A job's or a preview's ffmpeg run (processing_arguments: its standard output carries what it
// wrote, decoded again, as float WAV), measured on that side by the analysers, and beside it the
// input through an ffmpeg of its own (InputMeter), as run_ffmpeg_into_files answers. Progress
// is told by the seconds written against the duration.
Outcome<MeteredFiles> run_metered(FfmpegSlot& state, ProcessCommand command, const MeteredInput& input,
                                  const std::vector<std::filesystem::path>& outputs, double duration_seconds = 0,
                                  const ProgressSink& progress = {});

}  // namespace tonquel
