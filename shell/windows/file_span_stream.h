#pragma once

#include <cstdint>
#include <filesystem>

#include <objidl.h>

namespace tonquel {

// A read-only stream over a span of a file, read from the file as the reader asks for it: a
// song's answer never sits in memory whole. Agile, so the webview reads it on a thread of its
// own without coming back to the UI thread. Null when the file cannot be opened; the caller
// owns the one reference.
IStream* open_file_span_stream(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length);

}  // namespace tonquel
