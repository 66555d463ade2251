/*
 * Remembers in memory which input each result was made from, for as long as the process runs.
 * Storing and looking up build the key the same way, so different spellings of an existing file's
 * path meet.
 */
#include "engine/job/processed_inputs.h"

#include <map>
#include <mutex>
#include <system_error>

namespace tonquel {
namespace {

std::mutex inputs_mutex;
std::map<std::filesystem::path, FileIdentity> inputs;  // by the result's canonical path; guarded by inputs_mutex

std::filesystem::path key_of(const std::filesystem::path& output) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(output, error);
  // canonical fails for a file that does not exist; the fallback only tidies the path's text and
  // resolves no links.
  return error ? output.lexically_normal() : canonical;
}

}  // namespace

void note_processed_input(const std::filesystem::path& output, const FileIdentity& input) {
  const auto key = key_of(output);
  std::lock_guard lock(inputs_mutex);
  inputs.insert_or_assign(key, input);
}

std::optional<FileIdentity> processed_input_of(const std::filesystem::path& output) {
  const auto key = key_of(output);
  std::lock_guard lock(inputs_mutex);
  const auto found = inputs.find(key);
  if (found == inputs.end()) return std::nullopt;
  return found->second;
}

}  // namespace tonquel
