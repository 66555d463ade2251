#pragma once

namespace tonquel {

// Whether this start is the program's running one, or handed its file to the one that runs.
enum class Instance { first, handed_over };

}  // namespace tonquel
