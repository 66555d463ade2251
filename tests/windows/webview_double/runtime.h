#pragma once

// What the double's objects share: one environment with one view in one window, the host's
// event handlers, and the log of what the host did. Everything runs on the host's UI thread,
// except the reading of response bodies (see web_resources.h).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "com_object.h"

namespace webview_double {

struct Runtime {
  HWND parent = nullptr;
  HWND view_window = nullptr;  // the view's child window over the parent's client area
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* view = nullptr;

  ICoreWebView2WebResourceRequestedEventHandler* resource_requested = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation_starting = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* navigation_completed = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window_requested = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message_received = nullptr;
  ICoreWebView2ProcessFailedEventHandler* process_failed = nullptr;

  std::vector<std::string> filters;      // WebResourceRequested filters, '*' as wildcard
  std::vector<std::string> custom_schemes;
  int scripts_added = 0;
  int scripts_ready = 0;  // registrations whose completion has been reported
  bool allow_external_drop = true;
  int position_notices = 0;
  int handler_depth = 0;  // inside a host's event handler: no other event is raised meanwhile
  std::vector<std::string> posted;  // the host's web messages, as JSON texts
};

Runtime& runtime();

// One line of the log the tests read (TONQUEL_WEBVIEW2_DOUBLE_LOG).
void log_event(const nlohmann::json& line);

// Runs the function on the UI thread after the current message, or after a delay, as the
// runtime reports completions and events asynchronously.
void run_later(std::function<void()> function, unsigned delay_ms = 0);
void start_pump();

// Calls one of the host's handlers, counted so that no other event starts inside it.
template <class Call>
void raise(Call call) {
  ++runtime().handler_depth;
  call();
  --runtime().handler_depth;
}

// Whether an address matches one of the filters the host added.
bool filtered(const std::string& address);

// The view's page load: asks the host for the document and every script and style it names.
void load_page(const std::string& address);

// The scripted page messages (TONQUEL_WEBVIEW2_DOUBLE_SCRIPT), played once the page loaded.
void start_script();

// A web message from the page, with files as additional objects.
void send_page_message(const std::string& source, const std::string& json, const std::vector<std::string>& files);

}  // namespace webview_double
