/*
 * Copies the value, so later environment changes cannot touch it; an empty variable gives an empty
 * path.
 */
#include "base/environment_path.h"

#include <cstdlib>

namespace tonquel {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace tonquel
