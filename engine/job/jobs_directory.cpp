/*
 * Derives the jobs root from the host's cache folder and passes it to the claim functions, which
 * remember this process's folder by that root. Every entry point builds the root through the same
 * helper, so releasing and abandoning find the claim that jobs_directory made.
 */
#include "engine/job/jobs_directory.h"

#include "base/error_text.h"
#include "engine/job/jobs_folder_claim.h"
#include "engine/job/pending_saves.h"

namespace tonquel {
namespace {

Outcome<std::filesystem::path> jobs_root(const EngineHost& app) {
  auto cache = app.app_cache_dir();
  if (!cache.ok()) {
    return Outcome<std::filesystem::path>::failure(error_with_detail(error_code::io_failed, cache.error()));
  }
  return Outcome<std::filesystem::path>::success(std::move(cache).value() / "jobs");
}

}  // namespace

Outcome<std::filesystem::path> jobs_directory(const EngineHost& app) {
  auto root = jobs_root(app);
  if (!root.ok()) return root;
  auto own = claim_own_jobs_folder(root.value());
  if (!own.ok()) return Outcome<std::filesystem::path>::failure(error_with_detail(error_code::io_failed, own.error()));
  return Outcome<std::filesystem::path>::success(std::move(own).value());
}

void release_jobs_directory(const EngineHost& app) {
  if (auto root = jobs_root(app); root.ok()) release_own_jobs_folder(root.value());
}

// Looks the claim up without making one, so a program that never had a folder creates none on its
// way out.
void abandon_pending_saves(const EngineHost& app) {
  auto root = jobs_root(app);
  if (!root.ok()) return;
  if (const auto own = claimed_jobs_folder(root.value())) remove_pending_saves(*own);
}

}  // namespace tonquel
