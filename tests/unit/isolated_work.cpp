/*
 * Runs work in a forked child whose user or mounts are changed first, so the calling process keeps
 * its own. Both public functions hand a preparation and the work to one helper, which carries the
 * child's answer back through a pipe. A failed preparation sends a marker instead, and each
 * function turns it into its own failure answer. A caller that is not root needs no child for
 * ordinary-user work and runs it directly.
 */
#include "isolated_work.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonquel {
namespace {

// What a child reports when it could not make the system look as asked.
constexpr std::string_view kNotPrepared = "\x01not prepared";

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool write_text(const char* file, std::string_view text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Runs prepare and then work in a forked child and answers what work answered, or kNotPrepared.
std::string in_child(const std::function<bool()>& prepare, const std::function<std::string()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    write_all(channel[1], prepare() ? work() : std::string(kNotPrepared));
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[4096];
  // Reads to the end of the pipe before waiting: a child with more to report than the pipe holds
  // would block in write and never exit. The end comes only once the parent's own write end is
  // closed too.
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, count);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
}

}  // namespace

std::string as_ordinary_user(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  const std::string report = in_child(
      [] {
        constexpr uid_t kNobody = 65534;
        // The user goes last, because without root the process may no longer change its groups.
        return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      },
      work);
  return report == kNotPrepared ? "could not give up root" : report;
}

std::optional<std::string> on_small_disk(const std::filesystem::path& folder, std::size_t bytes,
                                         const std::function<std::string()>& work) {
  const std::string options = "size=" + std::to_string(bytes);
  const std::string report = in_child(
      [&] {
        // Root makes mounts of its own; anyone else, where the system allows, as root of a
        // namespace of users of its own.
        if (::geteuid() == 0) {
          if (::unshare(CLONE_NEWNS) != 0) return false;
        } else {
          // Read before unshare, after which the ids show as unmapped. For user 1000 the map is "0
          // 1000 1": root inside is 1000 outside, for one id.
          const std::string user = "0 " + std::to_string(::getuid()) + " 1";
          const std::string group = "0 " + std::to_string(::getgid()) + " 1";
          // The kernel takes an unprivileged process's gid_map only after setgroups is denied.
          if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_text("/proc/self/setgroups", "deny") ||
              !write_text("/proc/self/uid_map", user) || !write_text("/proc/self/gid_map", group)) {
            return false;
          }
        }
        // Making every mount private first keeps the tmpfs from spreading back to the parent's
        // namespace.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tonquel-test", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
      },
      work);
  if (report == kNotPrepared) return std::nullopt;
  return report;
}

}  // namespace tonquel
