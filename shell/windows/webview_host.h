#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <wrl/client.h>

#include "WebView2.h"
#include "shell/windows/scheme_answer.h"
#include "shell/windows/webview_loader.h"

namespace tonquel {

// The WebView2 view in the main window: created asynchronously on the UI thread, it shows the
// entry page on the program's scheme, answers that scheme and the local-file host, keeps every
// navigation on the page and opens no windows. Everything here runs on the UI thread.
class WebViewHost {
 public:
  struct Setup {
    std::wstring user_data_folder;  // the view's storage (local storage keeps the page's language)
    std::string script;             // injected into each document before its own scripts
    std::uint32_t background_rgb = 0;
    bool developer_tools = false;
    std::string entry_address;
  };
  struct Events {
    // A web message, with the paths of the files the page sent along (dropped ones).
    std::function<void(std::string_view source, std::string_view json, const std::vector<std::string>& files)> message;
    std::function<void()> page_loading;
    std::function<void()> page_loaded;
    std::function<void(std::string reason)> failed;  // the view cannot be created, or is gone
  };

  WebViewHost(const WebViewLoader& loader, const SchemeSources& sources, Events events);
  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  void start(HWND window, Setup setup);
  void post_json(const std::string& json);
  void resize(RECT bounds);
  // The window got the focus, or moved on the screen.
  void focus();
  void window_moved();

 private:
  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure();
  void navigate();
  HRESULT answer_request(ICoreWebView2WebResourceRequestedEventArgs* arguments);

  const WebViewLoader& loader_;
  const SchemeSources& sources_;
  Events events_;
  HWND window_ = nullptr;
  Setup setup_;
  Microsoft::WRL::ComPtr<ICoreWebView2Environment> environment_;
  Microsoft::WRL::ComPtr<ICoreWebView2Controller> controller_;
  Microsoft::WRL::ComPtr<ICoreWebView2> view_;
};

}  // namespace tonquel
