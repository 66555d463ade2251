#pragma once

#include <filesystem>

#include "base/engine_host.h"
#include "engine/ffmpeg/child_process.h"

namespace tonquel {

// The ffmpeg to run, searched anew on every call: $TONQUEL_FFMPEG when it names a regular file,
// else the first regular file among <resource dir>/bin/ffmpeg, <program folder>/bin/ffmpeg and
// <program folder>/ffmpeg, else the bare name "ffmpeg", which the start looks up on PATH. On
// Windows the name is "ffmpeg.exe".
std::filesystem::path locate_ffmpeg(const EngineHost& app);

// A command for this ffmpeg with the settings every run shares (input from the null device,
// inherited working folder and environment, no time limit). Callers add the arguments and
// choose where its output and error streams go.
ProcessCommand ffmpeg_command(const std::filesystem::path& program);

}  // namespace tonquel
