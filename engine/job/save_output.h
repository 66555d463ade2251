#pragma once

#include <string>

#include "base/outcome.h"
#include "base/engine_host.h"
#include "engine/job/atomic_copy.h"

namespace tonquel {

// Saving copies only files that lie inside the jobs directory, so the command cannot be used
// to copy arbitrary files of the user. This is the check: "io_failed" when the jobs directory
// cannot be had, "not_found" when source or the jobs directory cannot be resolved or source
// lies outside it, or holds a NUL byte.
Outcome<NoValue> check_save_source(const EngineHost& app, const std::string& source);

// Opens source, as given, checks once more that the opened file lies inside the jobs directory
// ("not_found" when not), and copies it to destination, as given; "save_failed" with the
// operating-system detail when that fails, in which case destination is left whole. A NUL
// byte in either path is refused, never cut off.
Outcome<NoValue> copy_output(const EngineHost& app, const std::string& source, const std::string& destination,
                             ExistingFile existing = ExistingFile::replace);

// The check and then the copy, for callers that can block.
Outcome<NoValue> save_output(const EngineHost& app, const std::string& source, const std::string& destination,
                             ExistingFile existing = ExistingFile::replace);

}  // namespace tonquel
