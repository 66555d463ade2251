/*
 * Loads WebView2Loader.dll from the program's own folder, looks up two of its functions by name,
 * and uses one of them to ask which runtime is installed. The loader filled in by the first
 * function is what the second one calls through. Both hand a failure back as a text that tells
 * which piece is missing.
 */
#include "shell/windows/webview_loader.h"

#include "base/user_folders.h"
#include "base/wide_text.h"

namespace tonquel {

TextOutcome<WebViewLoader> load_webview_loader() {
  using Loaded = TextOutcome<WebViewLoader>;
  const auto program = running_program_path();
  if (!program) return Loaded::failure("the program cannot find its own folder");
  const auto library_path = program->parent_path() / L"WebView2Loader.dll";
  // The library stays loaded after success, because the two pointers taken from it are valid only
  // as long as it is. The altered search path makes Windows look for its dependencies in its own
  // folder.
  HMODULE library = LoadLibraryExW(library_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return Loaded::failure("WebView2Loader.dll is missing beside the program");
  WebViewLoader loader;
  loader.create_environment = reinterpret_cast<decltype(loader.create_environment)>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateCoreWebView2EnvironmentWithOptions")));
  loader.runtime_version = reinterpret_cast<decltype(loader.runtime_version)>(
      reinterpret_cast<void*>(GetProcAddress(library, "GetAvailableCoreWebView2BrowserVersionString")));
  if (loader.create_environment == nullptr || loader.runtime_version == nullptr) {
    return Loaded::failure("WebView2Loader.dll beside the program is not the WebView2 loader");
  }
  return Loaded::success(loader);
}

TextOutcome<std::string> installed_runtime_version(const WebViewLoader& loader) {
  LPWSTR version = nullptr;
  const HRESULT result = loader.runtime_version(nullptr, &version);
  if (FAILED(result) || version == nullptr) {
    return TextOutcome<std::string>::failure(
        "the Microsoft Edge WebView2 Runtime is not installed (get it from Microsoft's WebView2 page)");
  }
  // The version string belongs to the caller, so it is copied out before CoTaskMemFree releases
  // it.
  std::string text = from_wide(version);
  CoTaskMemFree(version);
  return TextOutcome<std::string>::success(text);
}

}  // namespace tonquel
