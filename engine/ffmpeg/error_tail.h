#pragma once

#include <string>
#include <string_view>

namespace tonquel {

// The detail of a run whose output would hold no audio at all: ffmpeg's own words for it speak of
// options the user never gave.
inline constexpr std::string_view kNoSamplesDetail = "The song has too few samples: the result would hold no audio.";

// The detail of a failed ffmpeg run: kNoSamplesDetail when ffmpeg found an output empty, the
// error tail otherwise, of what ffmpeg wrote before any failed check of its own.
std::string run_failure_detail(std::string_view error_text);

// The detail of a failed processing run: the last lines of ffmpeg's standard error, which say
// why. Blank lines at either end are trimmed away first; empty when nothing remains.
std::string error_tail(std::string_view error_text);

}  // namespace tonquel
