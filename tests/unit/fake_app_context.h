#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/app_context.h"

namespace tonquel {

// An application context without a window: it records what the backend grants and emits, from
// any thread, and answers the folders a test gives it.
class FakeAppContext : public AppContext {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };

  std::optional<std::filesystem::path> resource_dir() const override {
    std::lock_guard lock(mutex_);
    return resource_dir_;
  }

  TextOutcome<std::filesystem::path> app_cache_dir() const override {
    std::lock_guard lock(mutex_);
    return cache_dir_;
  }

  void grant_file_access(const std::filesystem::path& file) override {
    std::lock_guard lock(mutex_);
    granted_files_.push_back(file);
  }

  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload});
  }

  void set_resource_dir(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    resource_dir_ = std::move(folder);
  }

  // A folder, or the display text of why there is none.
  void set_app_cache_dir(TextOutcome<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    cache_dir_ = std::move(folder);
  }

  std::vector<std::filesystem::path> granted_files() const {
    std::lock_guard lock(mutex_);
    return granted_files_;
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> resource_dir_;
  TextOutcome<std::filesystem::path> cache_dir_ =
      TextOutcome<std::filesystem::path>::failure("no cache folder was set for this test");
  std::vector<std::filesystem::path> granted_files_;
  std::vector<Event> events_;
};

}  // namespace tonquel
