#pragma once

#include <string>
#include <vector>

#include "WebView2.h"

namespace tonquel {

// A scheme of the program's own that the webview must know before its environment exists.
struct CustomScheme {
  std::wstring name;
  std::vector<std::wstring> allowed_origins;  // documents that may load from it
};

// The options the webview's environment is created with: the SDK version the program was
// built against (the oldest runtime it takes) and the program's schemes, registered as secure
// with an authority ("tonquel://app"). A new object with one reference.
ICoreWebView2EnvironmentOptions* create_environment_options(const std::vector<CustomScheme>& schemes);

}  // namespace tonquel
