/*
 * Wires the shared parts together: app_context_ and opening_ take references to members declared
 * before them, so that declaration order matters.
 */
#include "shell/shell_core.h"

#include <utility>

namespace tonquel {

ShellCore::ShellCore(std::size_t worker_threads, AppContext::EventSink events)
    : workers_(worker_threads),
      app_context_(scope_, events),
      opening_(page_paths_, [events](std::string_view name, nlohmann::ordered_json payload) { events(name, payload); }) {}

}  // namespace tonquel
