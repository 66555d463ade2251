#pragma once

#include <optional>
#include <string>

#include <windows.h>

#include "shell/instance.h"

namespace tonquel {

// One running program per user session. The first start owns a named mutex of the session and
// a message-only window named after the application; a later start sends its file (or only a
// wish to be seen) to that window with WM_COPYDATA, and ends.
class SingleInstance {
 public:
  using Requests = InstanceRequests;

  SingleInstance(const std::string& application_id, Requests requests);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The file, as named on the command line (relative to the working folder), goes to `open` of
  // whichever instance keeps running. On the UI thread, whose loop then delivers the requests.
  Instance claim(const std::optional<std::string>& file);

 private:
  bool hand_over(const std::optional<std::string>& file) const;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring name_;
  Requests requests_;
  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
};

}  // namespace tonquel
