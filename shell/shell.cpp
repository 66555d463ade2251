/*
 * Sets up the worker pool and routes events from the app context and the file opening into emit.
 */
#include "shell/shell.h"

namespace tonquel {

Shell::Shell(std::size_t worker_threads)
    : workers_(worker_threads),
      app_context_(scope_, [this](std::string_view name, const nlohmann::ordered_json& payload) { emit(name, payload); }),
      opening_(page_paths_, [this](std::string_view name, nlohmann::ordered_json payload) { emit(name, payload); }) {}

}  // namespace tonquel
