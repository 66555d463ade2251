/*
 * Runs work directly unless the process is root; then a forked child drops to an unprivileged user
 * and pipes the answer back, leaving the parent root.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonquel {

std::string as_ordinary_user(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    constexpr uid_t kNobody = 65534;
    // Work runs only if all three calls succeed. Groups must go before the user, since giving up
    // root ends the right to change them.
    std::string report = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                             ? work()
                             : "could not give up root";
    const char* data = report.data();
    std::size_t left = report.size();
    while (left > 0) {
      const ssize_t written = ::write(channel[1], data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  // Drained before waitpid, so a long report cannot leave the child stuck in write.
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, count);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

}  // namespace tonquel
