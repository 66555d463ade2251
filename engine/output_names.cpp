/*
 * Builds file names from a time or an input path, and hands out strictly rising times through one
 * atomic shared by all threads.
 */
#include "engine/output_names.h"

#include <atomic>
#include <filesystem>

namespace tonquel {

std::string output_file_name(std::uint64_t milliseconds, std::string_view extension) {
  return "output-" + std::to_string(milliseconds) + "." + std::string(extension);
}

std::uint64_t claim_output_moment(std::uint64_t now_milliseconds) {
  static std::atomic<std::uint64_t> last{0};
  std::uint64_t previous = last.load();
  std::uint64_t moment = 0;
  // A failed exchange reloads previous, so the moment is worked out again. With last at 1000, a
  // call at 990 gets 1001 and one at 1005 gets 1005.
  do {
    moment = previous < now_milliseconds ? now_milliseconds : previous + 1;
  } while (!last.compare_exchange_weak(previous, moment));
  return moment;
}

std::string suggested_name(const std::string& input_path, std::string_view extension) {
  const std::filesystem::path file_name = std::filesystem::path(input_path).filename();
  const bool has_file_name = !file_name.empty() && file_name != "." && file_name != "..";
  const std::string stem = has_file_name ? file_name.stem().string() : "audio";
  return stem + " - fixed." + std::string(extension);
}

}  // namespace tonquel
