#pragma once

#include <cstdint>
#include <functional>

#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// Reads ffmpeg's "-progress" stream to its end and hands report every percent that is higher
// than the last one reported; the job itself reports 1 before. A line "out_time=CLOCK" stands
// for 1 + 98 × CLOCK / duration, between 1 and 99; other lines, and all lines while the
// duration is unknown (not above 0), stand for nothing. Stops early at a read failure or a line
// that is not valid UTF-8.
void read_progress(PipeReader& stream, double duration_seconds, const std::function<void(std::uint32_t)>& report);

}  // namespace tonquel
