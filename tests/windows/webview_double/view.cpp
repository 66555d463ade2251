/*
 * Builds the COM objects a host talks to, namely the controller, the view and its settings, and
 * runs navigation for them. Each object gets a method table filled with lambdas, and what they
 * change lives mostly in the shared runtime. The handlers a host registers go into runtime slots,
 * and navigate and raise_process_failed later invoke them through raise. Navigate and Reload only
 * queue their work, so the host has its return value before NavigationStarting is raised.
 * create_controller has to run first, because the other functions use the view it stores in the
 * runtime.
 */
#include "view.h"

#include <oleidl.h>

#include "runtime.h"

namespace webview_double {
namespace {

// Each event has one slot, so a later registration takes the place of the earlier one there. The
// added reference keeps the handler alive after the host releases its own, and the token is simply
// the handler's address.
template <class Handler>
HRESULT keep_handler(Handler*& slot, Handler* handler, EventRegistrationToken* token) {
  // Refused before the slot is touched, so a failed registration leaves the current handler in
  // place.
  if (handler == nullptr) return E_INVALIDARG;
  handler->lpVtbl->AddRef(handler);
  slot = handler;
  if (token != nullptr) token->value = reinterpret_cast<INT64>(handler);
  return S_OK;
}

// The view window's drop target: with external drops switched off it refuses every drag, so
// that whatever lies beneath never sees one.
struct DropTarget : ComObject {};

// The table is built on the first call and then stays at one address until the process ends, as
// objects need that keep a pointer to it. The other table functions work the same way.
const IDropTargetVtbl* drop_target_table() {
  static const auto table = [] {
    auto t = unknown_table<IDropTargetVtbl>();
    // The flag is read from the runtime on every call, so put_AllowExternalDrop takes effect on a
    // window that is already registered.
    t.DragEnter = [](IDropTarget*, IDataObject*, DWORD, POINTL, DWORD* effect) -> HRESULT {
      *effect = runtime().allow_external_drop ? DROPEFFECT_COPY : DROPEFFECT_NONE;
      return S_OK;
    };
    // OLE calls this repeatedly during a drag, so a flag changed in the middle of one shows at the
    // next call.
    t.DragOver = [](IDropTarget*, DWORD, POINTL, DWORD* effect) -> HRESULT {
      *effect = runtime().allow_external_drop ? DROPEFFECT_COPY : DROPEFFECT_NONE;
      return S_OK;
    };
    t.DragLeave = [](IDropTarget*) -> HRESULT { return S_OK; };
    // Only the effect is reported; the data object is never read, so dropped files do not reach
    // the host from here.
    t.Drop = [](IDropTarget*, IDataObject*, DWORD, POINTL, DWORD* effect) -> HRESULT {
      *effect = runtime().allow_external_drop ? DROPEFFECT_COPY : DROPEFFECT_NONE;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Focus is logged when it arrives, by whatever route, which lets a test tell a MoveFocus request
// from its result.
LRESULT CALLBACK view_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFOCUS) log_event({{"view_focused", true}});
  return DefWindowProcW(window, message, wparam, lparam);
}

// The child fills the parent's client area once, at creation; after that its size changes through
// put_Bounds. A client rectangle starts at 0,0, so right and bottom serve as width and height.
HWND create_view_window(HWND parent) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = view_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"WebView2DoubleView";
  // A second registration in the same process fails because the class exists. The result is not
  // checked, as CreateWindowExW then finds the earlier class.
  RegisterClassW(&window_class);
  RECT client{};
  GetClientRect(parent, &client);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                client.right, client.bottom, parent, nullptr, window_class.hInstance, nullptr);
  auto* target = make_object<DropTarget>(drop_target_table(), {&IID_IDropTarget});
  // Registration needs OleInitialize on this thread. OLE takes its own reference to the target,
  // which keeps it alive after the release below.
  RegisterDragDrop(window, reinterpret_cast<IDropTarget*>(target));
  release(target);
  return window;
}

// Has no fields because the setters below drop the values they are given.
struct Settings : ComObject {};

const ICoreWebView2Settings3Vtbl* settings_table() {
  // Every setting is taken; none changes what the double does.
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2Settings3Vtbl>();
    t.put_AreDevToolsEnabled = [](ICoreWebView2Settings3*, BOOL) -> HRESULT { return S_OK; };
    t.put_AreDefaultContextMenusEnabled = [](ICoreWebView2Settings3*, BOOL) -> HRESULT { return S_OK; };
    t.put_IsStatusBarEnabled = [](ICoreWebView2Settings3*, BOOL) -> HRESULT { return S_OK; };
    t.put_AreBrowserAcceleratorKeysEnabled = [](ICoreWebView2Settings3*, BOOL) -> HRESULT { return S_OK; };
    return t;
  }();
  return &table;
}

// Carries one navigation's question to the host and the answer back. Cancel starts as FALSE, so a
// host that never calls put_Cancel lets the navigation go on.
struct NavigationStarting : ComObject {
  std::string address;
  BOOL cancel = FALSE;
};

const ICoreWebView2NavigationStartingEventArgsVtbl* navigation_starting_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2NavigationStartingEventArgsVtbl>();
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) -> HRESULT {
      *uri = co_text(wide(self_of<NavigationStarting>(self)->address));
      return S_OK;
    };
    // The last call counts: FALSE after TRUE lets the navigation proceed again.
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_of<NavigationStarting>(self)->cancel = cancel;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct ProcessFailed : ComObject {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

const ICoreWebView2ProcessFailedEventArgsVtbl* process_failed_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
    t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self, COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
      *kind = self_of<ProcessFailed>(self)->kind;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct View : ComObject {
  // One table serves all three ids because each later settings interface extends the earlier one,
  // so the shared methods sit in the same slots.
  Settings* settings = make_object<Settings>(settings_table(), {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                                                &IID_ICoreWebView2Settings3});
  // Empty until set_view_source is called; Reload navigates to whatever stands here.
  std::string source;
};

// Asks the host before anything is loaded. Without a NavigationStarting handler there is nobody to
// cancel, and the page loads at once.
void navigate(const std::string& address) {
  Runtime& state = runtime();
  if (state.navigation_starting != nullptr) {
    auto* arguments = make_object<NavigationStarting>(navigation_starting_table(), {&IID_ICoreWebView2NavigationStartingEventArgs});
    arguments->address = address;
    raise([&] {
      state.navigation_starting->lpVtbl->Invoke(state.navigation_starting, state.view,
                                                reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(arguments));
    });
    // Read before the release, which may destroy the arguments.
    const bool cancelled = arguments->cancel != FALSE;
    release(arguments);
    // Stops before load_page, so the host is not asked for the document of a cancelled navigation.
    if (cancelled) {
      log_event({{"navigation_cancelled", address}});
      return;
    }
  }
  load_page(address);
}

const ICoreWebView2Vtbl* view_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2Vtbl>();
    // The host receives the view's own settings object each time, with a reference added that the
    // host must release.
    t.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** settings) -> HRESULT {
      auto* own = self_of<View>(self)->settings;
      add_reference(own);
      *settings = reinterpret_cast<ICoreWebView2Settings*>(own);
      return S_OK;
    };
    // The address is copied because the caller's pointer need not outlive this call, while the
    // navigation runs later. The counters are logged as they stand now: a host that adds one
    // script and navigates at once logs scripts_added 1 and scripts_ready 0, but 1 and 1 if it
    // waits for the completion.
    t.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
      const std::string address = utf8(uri);
      log_event({{"navigate", address}, {"scripts_added", runtime().scripts_added}, {"scripts_ready", runtime().scripts_ready}});
      run_later([address] { navigate(address); });
      return S_OK;
    };
    // The address is taken at the time of the call, so a source set before the queued navigation
    // runs does not change where it goes.
    t.Reload = [](ICoreWebView2* self) -> HRESULT {
      log_event({{"reload", true}});
      const std::string address = self_of<View>(self)->source;
      run_later([address] { navigate(address); });
      return S_OK;
    };
    t.add_NavigationStarting = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* handler,
                                  EventRegistrationToken* token) { return keep_handler(runtime().navigation_starting, handler, token); };
    t.add_NavigationCompleted = [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventHandler* handler,
                                   EventRegistrationToken* token) { return keep_handler(runtime().navigation_completed, handler, token); };
    t.add_NewWindowRequested = [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                  EventRegistrationToken* token) { return keep_handler(runtime().new_window_requested, handler, token); };
    t.add_WebMessageReceived = [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                  EventRegistrationToken* token) { return keep_handler(runtime().message_received, handler, token); };
    t.add_WebResourceRequested = [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                    EventRegistrationToken* token) { return keep_handler(runtime().resource_requested, handler, token); };
    t.add_ProcessFailed = [](ICoreWebView2*, ICoreWebView2ProcessFailedEventHandler* handler,
                             EventRegistrationToken* token) { return keep_handler(runtime().process_failed, handler, token); };
    // The resource context is ignored; a filter is kept by its address pattern alone.
    t.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) -> HRESULT {
      runtime().filters.push_back(utf8(uri));
      log_event({{"filter", utf8(uri)}});
      return S_OK;
    };
    // The script takes effect in documents created after its registration completed, which
    // the runtime reports a while later.
    t.AddScriptToExecuteOnDocumentCreated = [](ICoreWebView2*, LPCWSTR,
                                               ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) -> HRESULT {
      ++runtime().scripts_added;
      // Held until the delayed call below has run, as the host may release its own reference as
      // soon as this method returns.
      if (done != nullptr) done->lpVtbl->AddRef(done);
      run_later(
          [done] {
            // Counted before the host is told, so a Navigate made inside the completion handler
            // already logs this script as ready. A registration without a handler counts too.
            ++runtime().scripts_ready;
            if (done == nullptr) return;
            raise([&] { done->lpVtbl->Invoke(done, S_OK, L"script-1"); });
            done->lpVtbl->Release(done);
          },
          200);
      return S_OK;
    };
    t.PostWebMessageAsJson = [](ICoreWebView2*, LPCWSTR json) -> HRESULT {
      const std::string text = utf8(json);
      runtime().posted.push_back(text);
      // Parsing with exceptions off turns malformed JSON into a discarded value, so nothing is
      // thrown through the COM call. The posted list keeps the raw text either way.
      log_event({{"posted", nlohmann::json::parse(text, nullptr, false)}});
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct Controller : ComObject {
  // Set by create_controller, which hands over its reference; get_CoreWebView2 adds another for
  // the host.
  View* view = nullptr;
};

const ICoreWebView2Controller4Vtbl* controller_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2Controller4Vtbl>();
    // The rectangle holds edges while MoveWindow wants a size: left 10, top 20, right 110, bottom
    // 70 becomes 100 by 50 at 10,20.
    t.put_Bounds = [](ICoreWebView2Controller4*, RECT bounds) -> HRESULT {
      MoveWindow(runtime().view_window, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
      return S_OK;
    };
    t.put_IsVisible = [](ICoreWebView2Controller4*, BOOL) -> HRESULT { return S_OK; };
    // Logged before SetFocus, which sends WM_SETFOCUS before it returns, so move_focus precedes
    // view_focused in the log. If the view already has the focus, only the first line appears.
    t.MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
      log_event({{"move_focus", static_cast<int>(reason)}});
      SetFocus(runtime().view_window);
      return S_OK;
    };
    t.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) -> HRESULT {
      ++runtime().position_notices;
      return S_OK;
    };
    // Only logs the call; the window and the runtime's pointers stay as they are.
    t.Close = [](ICoreWebView2Controller4*) -> HRESULT {
      log_event({{"closed", true}});
      return S_OK;
    };
    t.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** view) -> HRESULT {
      auto* own = self_of<Controller>(self)->view;
      add_reference(own);
      *view = reinterpret_cast<ICoreWebView2*>(own);
      return S_OK;
    };
    t.put_DefaultBackgroundColor = [](ICoreWebView2Controller4*, COREWEBVIEW2_COLOR) -> HRESULT { return S_OK; };
    // Comparing with FALSE makes any non-zero BOOL count as true, so get_AllowExternalDrop answers
    // 1 even after a 2 was put.
    t.put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL allow) -> HRESULT {
      runtime().allow_external_drop = allow != FALSE;
      return S_OK;
    };
    t.get_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL* allow) -> HRESULT {
      *allow = runtime().allow_external_drop;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

}  // namespace

// Fills the runtime's parent, window, view and controller together. The runtime's copies are plain
// pointers, with no reference added for them.
ICoreWebView2Controller* create_controller(HWND parent) {
  Runtime& state = runtime();
  state.parent = parent;
  state.view_window = create_view_window(parent);
  auto* view = make_object<View>(view_table(), {&IID_ICoreWebView2});
  // The newest controller interface extends the three before it, so its table can answer for all
  // four ids.
  auto* controller = make_object<Controller>(controller_table(), {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                                                  &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
  controller->view = view;
  state.view = reinterpret_cast<ICoreWebView2*>(view);
  state.controller = reinterpret_cast<ICoreWebView2Controller*>(controller);
  return state.controller;
}

// Raised directly, not queued as navigations are. With no handler registered, a log line of its
// own lets a test tell an unheard failure from a delivered one.
void raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  Runtime& state = runtime();
  if (state.process_failed == nullptr) {
    log_event({{"process_failed_unheard", static_cast<int>(kind)}});
    return;
  }
  auto* arguments = make_object<ProcessFailed>(process_failed_table(), {&IID_ICoreWebView2ProcessFailedEventArgs});
  arguments->kind = kind;
  raise([&] {
    state.process_failed->lpVtbl->Invoke(state.process_failed, state.view,
                                         reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(arguments));
  });
  // A handler that wants the arguments after its return must have added a reference.
  release(arguments);
}

void set_view_source(const std::string& address) { self_of<View>(runtime().view)->source = address; }

}  // namespace webview_double
