#include "engine/job/save_output.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/error_text.h"
#include "base/utf8_path.h"
#include "engine/inspection/file_identity.h"
#include "engine/job/destination_name.h"
#include "engine/job/jobs_directory.h"
#include "engine/job/pending_saves.h"
#include "engine/job/processed_inputs.h"

namespace tonquel {
namespace {

// Component by component, so that a sibling whose name merely begins with the folder's name
// ("jobs2" next to "jobs") is outside.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& folder) {
  const auto same_bytes = [](const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
  };
  // The folder contains inner when all its components were matched before the first difference.
  // The folder itself also passes, and an inner path shorter than the folder does not. Names are
  // compared exactly, so both paths must be in canonical form.
  return std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end(), same_bytes).first == folder.end();
}

constexpr std::string_view kDestinationIsTheSong =
    "The destination is the song the result was made from: saving there would replace it.";
constexpr std::string_view kDestinationInJobs =
    "The destination lies in the program's jobs folder, which is emptied at the next start.";

// Why the result may not be saved at the destination, or nothing. The destination need not
// exist; where it does, links are followed to the file that would be written.
std::optional<std::string_view> refused_destination(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination,
                                                    const std::filesystem::path& jobs_root) {
  std::error_code error;
  const auto canonical_root = std::filesystem::canonical(jobs_root, error);
  const auto canonical_destination = std::filesystem::weakly_canonical(destination, error);
  if (!error && !canonical_root.empty() && lies_within(canonical_destination, canonical_root)) {
    return kDestinationInJobs;
  }
  const auto song = processed_input_of(source);
  const auto target = file_identity(utf8_from_path(destination));
  if (song && target && song->device == target->device && song->number == target->number) {
    return kDestinationIsTheSong;
  }
  return std::nullopt;
}

}  // namespace

Outcome<NoValue> check_save_source(const EngineHost& app, const std::string& source) {
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return Outcome<NoValue>::failure(jobs.error());

  // A NUL byte would end the name early and so name another file than the one given.
  if (source.find('\0') != std::string::npos) return Outcome<NoValue>::failure(error_of(error_code::not_found));
  std::error_code error;
  const auto canonical_source = std::filesystem::canonical(path_from_utf8(source), error);
  if (error) return Outcome<NoValue>::failure(error_of(error_code::not_found));
  const auto canonical_jobs = std::filesystem::canonical(jobs.value(), error);
  if (error) return Outcome<NoValue>::failure(error_of(error_code::not_found));

  if (!lies_within(canonical_source, canonical_jobs)) {
    return Outcome<NoValue>::failure(error_of(error_code::not_found));
  }
  return Outcome<NoValue>::success({});
}

Outcome<NoValue> copy_output(const EngineHost& app, const std::string& source, const std::string& destination,
                             ExistingFile existing) {
  if (source.find('\0') != std::string::npos) return Outcome<NoValue>::failure(error_of(error_code::not_found));
  if (destination.find('\0') != std::string::npos) {
    return Outcome<NoValue>::failure(error_with_detail(error_code::save_failed, os_error_text(EINVAL)));
  }
  auto jobs = jobs_directory(app);
  if (!jobs.ok()) return Outcome<NoValue>::failure(jobs.error());
  std::error_code error;
  const auto canonical_jobs = std::filesystem::canonical(jobs.value(), error);
  if (error) return Outcome<NoValue>::failure(error_of(error_code::not_found));

  // The check above was made on a name; this one is made on the file that is copied.
  const auto inside_jobs = [&canonical_jobs](const std::filesystem::path& opened) {
    return lies_within(opened, canonical_jobs);
  };
  if (const std::error_code too_long = destination_name_error(path_from_utf8(destination))) {
    return Outcome<NoValue>::failure(error_with_detail(error_code::save_failed, os_error_text(too_long)));
  }
  if (const auto refused = refused_destination(path_from_utf8(source), path_from_utf8(destination),
                                               jobs.value().parent_path())) {
    return Outcome<NoValue>::failure(error_with_detail(error_code::save_failed, *refused));
  }
  // Noted in the run's folder while it exists, so that no ending of the program leaves it behind.
  const std::filesystem::path& run_folder = jobs.value();
  const TemporaryFileWatch watch{
      .made = [&run_folder](const std::filesystem::path& temporary) { note_pending_save(run_folder, temporary); },
      .gone = [&run_folder](const std::filesystem::path& temporary) { forget_pending_save(run_folder, temporary); },
  };
  if (auto failure =
          copy_file_atomically(path_from_utf8(source), path_from_utf8(destination), existing, inside_jobs, watch)) {
    if (failure->source_refused) return Outcome<NoValue>::failure(error_of(error_code::not_found));
    return Outcome<NoValue>::failure(error_with_detail(error_code::save_failed, os_error_text(failure->error)));
  }
  return Outcome<NoValue>::success({});
}

Outcome<NoValue> save_output(const EngineHost& app, const std::string& source, const std::string& destination,
                             ExistingFile existing) {
  auto checked = check_save_source(app, source);
  if (!checked.ok()) return checked;
  return copy_output(app, source, destination, existing);
}

}  // namespace tonquel
