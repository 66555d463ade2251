#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/engine_host.h"

namespace tonquel {

// The engine's host that also reaches the page: the desktop shell implements it with the real
// window, the tests with a recorder.
class AppContext : public EngineHost {
 public:
  // Where an implementation hands the events it is asked to emit.
  using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

  // Sends a named event with a JSON payload to the page. Best effort: failures are ignored.
  virtual void emit_event(std::string_view name, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace tonquel
