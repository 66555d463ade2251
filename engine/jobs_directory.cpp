/*
 * Builds the path of the jobs folder under the cache folder and makes sure it exists, turning a
 * failure of either step into one io_failed text.
 */
#include "engine/jobs_directory.h"

#include <system_error>

#include "bridge/error_text.h"

namespace tonquel {

Outcome<std::filesystem::path> jobs_directory(const AppContext& app) {
  auto cache = app.app_cache_dir();
  if (!cache.ok()) {
    return Outcome<std::filesystem::path>::failure(error_with_detail(error_code::io_failed, cache.error()));
  }
  auto folder = std::move(cache).value() / "jobs";
  std::error_code error;
  // A folder that is already there is no error, so repeated calls succeed.
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Outcome<std::filesystem::path>::failure(
        error_with_detail(error_code::io_failed, os_error_text(error)));
  }
  return Outcome<std::filesystem::path>::success(std::move(folder));
}

}  // namespace tonquel
