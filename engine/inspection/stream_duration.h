#pragma once

#include <string>
#include <string_view>

#include "base/engine_host.h"
#include "engine/ffmpeg/ffmpeg_slot.h"

namespace tonquel {

// The play time in seconds of the input's first audio stream, the one the processing graph
// takes, as ffmpeg counts it while it copies that stream alone, without decoding, to nowhere;
// 0 when ffmpeg tells none. The report's duration is the longest stream's: this is for a file
// whose other streams may run longer. It reads the whole file, so it is not run for others.
// ffmpeg's handle waits in state.child, where a cancel ends it.
double audio_stream_seconds(const EngineHost& app, FfmpegSlot& state, const std::string& input_url);

// The last "out_time=" of ffmpeg's progress stream, in seconds; 0 when there is none.
double last_progress_seconds(std::string_view progress);

}  // namespace tonquel
