#include "cli/closed_output.h"

#include <csignal>

namespace tonquel::cli {

// Children start with every signal back at its default, so ffmpeg is not affected.
void outlive_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace tonquel::cli
