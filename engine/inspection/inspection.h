#pragma once

#include <string>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/ffmpeg/ffmpeg_slot.h"
#include "engine/inspection/file_info.h"

namespace tonquel {

// Checks that the path names an MP3 or M4A file of 1 byte to 100 MiB, asks ffmpeg for its
// report and describes the file from it, then lets the page's player load it. Blocks until the
// probe has exited. Never reads the file itself.
Outcome<FileInfo> inspect_file(EngineHost& app, const std::string& path);

// The same, with what a job needs to know beyond the description. ffmpeg's handle waits in
// state.child, where a cancel ends it; the answer is then "cancelled".
struct InspectedInput {
  FileInfo info;
  // The duration is ffmpeg's guess from the bit rate and may be far off.
  bool duration_estimated = false;
};
Outcome<InspectedInput> inspect_input(EngineHost& app, FfmpegSlot& state, const std::string& path);

}  // namespace tonquel
