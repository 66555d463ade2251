#pragma once

#include <string>

#include "WebView2.h"
#include "base/outcome.h"

namespace tonquel {

// WebView2Loader.dll beside the program, loaded at run time: the SDK's static loader is built
// for the Microsoft linker only. A missing loader or runtime fails the start, with its reason.
struct WebViewLoader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) runtime_version = nullptr;
};

TextOutcome<WebViewLoader> load_webview_loader();

// The installed runtime's version, or why there is none.
TextOutcome<std::string> installed_runtime_version(const WebViewLoader& loader);

}  // namespace tonquel
