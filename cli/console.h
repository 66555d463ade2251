#pragma once

namespace tonquel::cli {

// Lets the console show the tool's UTF-8 text as it is. On Windows the console's output code
// page becomes UTF-8 (the one it had comes back when the tool ends) and it is asked to draw
// virtual-terminal sequences; other systems' terminals take both as they are. Called once,
// before the first output.
void prepare_console();

// Whether standard error is a terminal that draws the progress board's control sequences in
// place; where it is not (a file, a pipe, a Windows console without virtual-terminal
// processing), the batch is reported in plain lines.
bool standard_error_draws_in_place();

}  // namespace tonquel::cli
