#pragma once

#include <CLI/CLI.hpp>

namespace tonquel::cli {

// Checks that an option of seconds reads as a finite number from lowest to highest. CLI11's own
// checks let "nan" through (no comparison with it fails), and a huge number would overflow when
// it becomes a count of samples.
CLI::Validator seconds_within(double lowest, double highest);

}  // namespace tonquel::cli
