#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/instance.h"

namespace tonquel {

// One running program per user session. The first start owns the application's name in the
// session; a later start hands its file to the first one, or just asks it to come to the
// front, and ends. Each system defines how in its folder (gtk/: the session bus; windows/: a
// named mutex and a message-only window).
class SingleInstance {
 public:
  using Requests = InstanceRequests;

  SingleInstance(const std::string& application_id, Requests requests);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims the name, on the thread of the shell's event loop, which then delivers the
  // requests. The file, as named on the command line (relative to the working folder, or on
  // GTK a file address), goes to `open` of whichever instance keeps running.
  Instance claim(const std::optional<std::string>& file);

  // What the system keeps for the claim, for its own shell to reach.
  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tonquel
