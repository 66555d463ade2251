#pragma once

namespace tonquel::cli {

// A reader that goes away early (`tonquel-cli process *.mp3 | head -1`) must not end the tool
// half-way: its running ffmpeg would go on alone and its unfinished outputs would stay behind.
// Writing to the closed output then merely fails, and the files are processed to the end.
void outlive_closed_output();

}  // namespace tonquel::cli
