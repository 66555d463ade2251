#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/outcome.h"

namespace tonquel {

// What the backend needs from the program around it. The desktop shell implements it with
// the real window; the command-line tool and the tests implement it without one.
class AppContext {
 public:
  // Where an implementation hands the events it is asked to emit.
  using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

  virtual ~AppContext() = default;

  // Folder of the program's bundled resources (ffmpeg lives in its "bin"), if there is one.
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;

  // The per-user cache folder joined with the application identifier, or the display text
  // of why it cannot be determined.
  virtual Outcome<std::filesystem::path> app_cache_dir() const = 0;

  // Lets the page's player load this one file. Best effort: failures are ignored.
  virtual void grant_file_access(const std::filesystem::path& file) = 0;

  // Sends a named event with a JSON payload to the page. Best effort: failures are ignored.
  virtual void emit_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace tonquel
