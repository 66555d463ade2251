/*
 * Builds the file names of jobs and previews. Names in the jobs directory are told apart by a
 * millisecond number, while names offered to the user come from the input's stem.
 */
#include "engine/job/output_names.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "base/utf8_path.h"

namespace tonquel {
namespace {

// The input's file name without its last extension; "audio" when the path has no file name.
std::string input_stem(const std::string& input_path) {
  const std::filesystem::path file_name = path_from_utf8(input_path).filename();
  // A path ending in a separator has an empty file name, and the two dot names stand for folders,
  // so none of them gives a usable stem.
  const bool has_file_name = !file_name.empty() && file_name != "." && file_name != "..";
  return has_file_name ? utf8_from_path(file_name.stem()) : "audio";
}

}  // namespace

std::string output_file_name(std::uint64_t milliseconds, std::string_view extension) {
  return "output-" + std::to_string(milliseconds) + "." + std::string(extension);
}

std::uint64_t next_output_milliseconds() {
  static std::atomic<std::uint64_t> last{0};
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before the epoch counts as 0, since the cast would turn a negative count into a
  // huge number.
  const std::uint64_t now = since_epoch.count() > 0 ? static_cast<std::uint64_t>(since_epoch.count()) : 0;
  std::uint64_t previous = last.load();
  std::uint64_t next = 0;
  // A failed exchange loads the value another thread stored into previous, and next is worked out
  // again from it. With last at 1000, a clock at 990 or 1000 gives 1001 and a clock at 1005 gives
  // 1005.
  do {
    next = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}

std::string preview_file_name(std::uint64_t milliseconds, std::string_view key, std::string_view extension) {
  return "preview-" + std::to_string(milliseconds) + "-" + std::string(key) + "." + std::string(extension);
}

std::string suggested_name(const std::string& input_path, std::string_view extension) {
  return input_stem(input_path) + " - fixed." + std::string(extension);
}

std::string preview_name(const std::string& input_path, std::string_view key, std::string_view extension) {
  return input_stem(input_path) + " - preview " + std::string(key) + "." + std::string(extension);
}

}  // namespace tonquel
