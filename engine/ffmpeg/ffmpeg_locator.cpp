#include "engine/ffmpeg/ffmpeg_locator.h"

#include <optional>
#include <system_error>
#include <vector>

#include "base/environment_path.h"
#include "base/user_folders.h"

namespace tonquel {
namespace {

// The build names the system's suffix for programs: ".exe" on Windows, none elsewhere.
constexpr const char* kExecutableName = "ffmpeg" TONQUEL_EXECUTABLE_SUFFIX;
constexpr const char* kBinFolder = "bin";
constexpr const char* kPathVariable = "TONQUEL_FFMPEG";

// Follows links; a folder, a missing path or unreadable metadata all count as no.
bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::vector<std::filesystem::path> candidates(const EngineHost& app) {
  std::vector<std::filesystem::path> found;
  if (auto resources = app.resource_dir()) found.push_back(*resources / kBinFolder / kExecutableName);
  if (auto program = running_program_path(); program && program->has_parent_path()) {
    const auto folder = program->parent_path();
    found.push_back(folder / kBinFolder / kExecutableName);
    found.push_back(folder / kExecutableName);
  }
  return found;
}

}  // namespace

std::filesystem::path locate_ffmpeg(const EngineHost& app) {
  // The value is taken in the system's own form, whatever its encoding.
  if (auto chosen = environment_path(kPathVariable); chosen && names_regular_file(*chosen)) return *chosen;
  for (const auto& candidate : candidates(app)) {
    if (names_regular_file(candidate)) return candidate;
  }
  return kExecutableName;
}

ProcessCommand ffmpeg_command(const std::filesystem::path& program) {
  // The null-device input and the inherited folder and environment are how every child starts.
  ProcessCommand command;
  command.program = program;
  return command;
}

}  // namespace tonquel
