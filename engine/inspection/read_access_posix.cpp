/*
 * Tests readability on POSIX by a real open, handing back errno when it fails.
 */
#include "engine/inspection/read_access.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tonquel {

std::error_code read_access_error(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {errno, std::generic_category()};
  ::close(fd);
  return {};
}

}  // namespace tonquel
