#include "shell/windows/webview_host.h"

#include <shlwapi.h>

#include "base/wide_text.h"
#include "shell/page_files.h"
#include "shell/windows/com_handler.h"
#include "shell/windows/environment_options.h"
#include "shell/windows/file_span_stream.h"

namespace tonquel {
namespace {

using Microsoft::WRL::ComPtr;

using EnvironmentDone = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                   ICoreWebView2Environment*>;
using ControllerDone = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  ICoreWebView2Controller*>;
using ResourceRequested = ComHandler<ICoreWebView2WebResourceRequestedEventHandler,
                                     IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                     ICoreWebView2WebResourceRequestedEventArgs*>;
using NavigationStarting = ComHandler<ICoreWebView2NavigationStartingEventHandler,
                                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted = ComHandler<ICoreWebView2NavigationCompletedEventHandler,
                                       IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationCompletedEventArgs*>;
using NewWindowRequested = ComHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                      IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>;
using MessageReceived = ComHandler<ICoreWebView2WebMessageReceivedEventHandler,
                                   IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;
using ScriptAdded = ComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ProcessFailed = ComHandler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                                 ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// A text the runtime handed out, taken over and freed.
std::string taken_text(LPWSTR text) {
  // Callers start their pointer at null, so a getter that sets nothing ends up as an empty text
  // here.
  if (text == nullptr) return {};
  std::string utf8 = from_wide(text);
  CoTaskMemFree(text);
  return utf8;
}

// The cast keeps the signed HRESULT's bits for the hex format: E_FAIL from the controller step
// reads "(controller: 0x80004005)". That is ten characters and a terminator, within the 16 of the
// buffer.
std::string failure_text(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string("the window's webview cannot be created (") + what + ": " + code + ")";
}

// The result stays null when the object lacks the interface, as with an older runtime, so callers
// test it and skip the setting it would have offered.
template <class Interface>
ComPtr<Interface> query(IUnknown* object, const IID& id) {
  ComPtr<Interface> result;
  if (object != nullptr) object->QueryInterface(id, reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

// The paths of the files a message carries: the page sends dropped files as File objects
// beside the message (postMessageWithAdditionalObjects), which arrive as ICoreWebView2File.
std::vector<std::string> message_files(ICoreWebView2WebMessageReceivedEventArgs* arguments) {
  std::vector<std::string> paths;
  auto arguments2 = query<ICoreWebView2WebMessageReceivedEventArgs2>(arguments, IID_ICoreWebView2WebMessageReceivedEventArgs2);
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  if (!arguments2 || FAILED(arguments2->get_AdditionalObjects(objects.GetAddressOf())) || !objects) return paths;
  UINT32 count = 0;
  objects->get_Count(&count);
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(index, object.GetAddressOf()))) continue;
    auto file = query<ICoreWebView2File>(object.Get(), IID_ICoreWebView2File);
    LPWSTR path = nullptr;
    if (file && SUCCEEDED(file->get_Path(&path))) paths.push_back(taken_text(path));
  }
  return paths;
}

// The response's body: the page file's text, or a stream over the local file's span.
ComPtr<IStream> answer_body(const SchemeAnswer& answer) {
  ComPtr<IStream> body;
  if (answer.file_span) {
    body.Attach(open_file_span_stream(answer.file_span->file, answer.file_span->offset, answer.file_span->length));
  } else {
    body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  }
  return body;
}

}  // namespace

// The loader and the sources are kept as references and must outlive the host.
WebViewHost::WebViewHost(const WebViewLoader& loader, const SchemeSources& sources, Events events)
    : loader_(loader), sources_(sources), events_(std::move(events)) {}

WebViewHost::~WebViewHost() {
  if (controller_) controller_->Close();
}

void WebViewHost::start(HWND window, Setup setup) {
  window_ = window;
  setup_ = std::move(setup);
  const std::wstring page_origin = to_wide(kPageOrigin);
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(create_environment_options({{to_wide(kPageScheme), {page_origin}}}));
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done;
  done.Attach(EnvironmentDone::create(
      [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); }));
  const HRESULT result = loader_.create_environment(
      nullptr, setup_.user_data_folder.empty() ? nullptr : setup_.user_data_folder.c_str(), options.Get(), done.Get());
  if (FAILED(result)) events_.failed(failure_text("environment", result));
}

// Failures go to events_.failed, and the runtime gets S_OK in either case. The environment is kept
// because answer_request needs it to build responses.
HRESULT WebViewHost::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    events_.failed(failure_text("environment", result));
    return S_OK;
  }
  environment_ = environment;
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done;
  done.Attach(ControllerDone::create(
      [this](HRESULT created, ICoreWebView2Controller* controller) { return on_controller(created, controller); }));
  const HRESULT started = environment_->CreateCoreWebView2Controller(window_, done.Get());
  if (FAILED(started)) events_.failed(failure_text("controller", started));
  return S_OK;
}

HRESULT WebViewHost::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    events_.failed(failure_text("controller", result));
    return S_OK;
  }
  controller_ = controller;
  controller_->get_CoreWebView2(view_.GetAddressOf());
  RECT bounds{};
  GetClientRect(window_, &bounds);
  resize(bounds);
  // The window took the focus while the view was being made (it does at start).
  if (GetFocus() == window_) focus();
  configure();
  return S_OK;
}

void WebViewHost::navigate() { view_->Navigate(to_wide(setup_.entry_address).c_str()); }

void WebViewHost::configure() {
  const std::uint32_t rgb = setup_.background_rgb;
  if (auto controller2 = query<ICoreWebView2Controller2>(controller_.Get(), IID_ICoreWebView2Controller2)) {
    controller2->put_DefaultBackgroundColor(
        {255, static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)});
  }
  // External drops stay allowed (the default): the view's own windows cover the window and
  // hold the drop target, so only the page sees dragged files; it keeps the view from opening
  // them and sends them on (page_channel.js), and a navigation away is refused below anyway.
  ComPtr<ICoreWebView2Settings> settings;
  view_->get_Settings(settings.GetAddressOf());
  settings->put_AreDevToolsEnabled(setup_.developer_tools);
  settings->put_AreDefaultContextMenusEnabled(setup_.developer_tools);
  settings->put_IsStatusBarEnabled(FALSE);
  if (auto settings3 = query<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3)) {
    // Reload, print, find and the like belong to a browser, not to this page.
    settings3->put_AreBrowserAcceleratorKeysEnabled(setup_.developer_tools);
  }

  // Requests matching a filter go to the handler before any network: every one is answered
  // there, so the local-file host is never looked up.
  const std::wstring local_files = to_wide(std::string(kLocalFileBase) + "*");
  for (const auto* filter : {L"tonquel://app/*", local_files.c_str()}) {
    view_->AddWebResourceRequestedFilter(filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  EventRegistrationToken token{};
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> requested;
  requested.Attach(ResourceRequested::create(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) { return answer_request(arguments); }));
  view_->add_WebResourceRequested(requested.Get(), &token);

  ComPtr<ICoreWebView2NavigationStartingEventHandler> starting;
  starting.Attach(NavigationStarting::create([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) {
    LPWSTR address = nullptr;
    arguments->get_Uri(&address);
    if (!is_page_address(taken_text(address))) {
      arguments->put_Cancel(TRUE);
      return S_OK;
    }
    events_.page_loading();
    return S_OK;
  }));
  view_->add_NavigationStarting(starting.Get(), &token);

  ComPtr<ICoreWebView2NavigationCompletedEventHandler> completed;
  completed.Attach(NavigationCompleted::create([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* arguments) {
    BOOL success = FALSE;
    arguments->get_IsSuccess(&success);
    if (success) events_.page_loaded();
    return S_OK;
  }));
  view_->add_NavigationCompleted(completed.Get(), &token);

  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window;
  new_window.Attach(NewWindowRequested::create([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* arguments) {
    arguments->put_Handled(TRUE);  // handled by opening nothing
    return S_OK;
  }));
  view_->add_NewWindowRequested(new_window.Get(), &token);

  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> received;
  received.Attach(MessageReceived::create([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) {
    LPWSTR source = nullptr;
    LPWSTR json = nullptr;
    arguments->get_Source(&source);
    arguments->get_WebMessageAsJson(&json);
    const std::string source_text = taken_text(source);
    const std::string json_text = taken_text(json);
    events_.message(source_text, json_text, message_files(arguments));
    return S_OK;
  }));
  view_->add_WebMessageReceived(received.Get(), &token);

  // A crash is told only through this event. A renderer that ended leaves an error page,
  // which a reload replaces, as the event's documentation advises; a browser process that
  // ended takes the view with it, which ends the program as a failed start does. A renderer
  // that hangs is reported every few seconds while it does (a busy machine, say) and is left
  // to recover: a reload would throw the user's work away each time.
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  process_failed.Attach(ProcessFailed::create([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    arguments->get_ProcessFailedKind(&kind);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      events_.failed("the window's webview has ended (its browser process exited)");
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      view_->Reload();
    }
    return S_OK;
  }));
  view_->add_ProcessFailed(process_failed.Get(), &token);

  // The script reaches only documents created after its registration has completed, which
  // is reported to this handler: the page is loaded from there, or it could start without
  // its interface.
  ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> script_added;
  script_added.Attach(ScriptAdded::create([this](HRESULT result, LPCWSTR) {
    if (FAILED(result)) {
      events_.failed(failure_text("page interface", result));
      return S_OK;
    }
    navigate();
    return S_OK;
  }));
  view_->AddScriptToExecuteOnDocumentCreated(to_wide(setup_.script).c_str(), script_added.Get());
}

HRESULT WebViewHost::answer_request(ICoreWebView2WebResourceRequestedEventArgs* arguments) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  arguments->get_Request(request.GetAddressOf());
  LPWSTR address = nullptr;
  request->get_Uri(&address);
  std::optional<std::string> range;
  ComPtr<ICoreWebView2HttpRequestHeaders> request_headers;
  request->get_Headers(request_headers.GetAddressOf());
  BOOL has_range = FALSE;
  if (request_headers && SUCCEEDED(request_headers->Contains(L"Range", &has_range)) && has_range) {
    LPWSTR value = nullptr;
    if (SUCCEEDED(request_headers->GetHeader(L"Range", &value))) range = taken_text(value);
  }
  SchemeAnswer answer = answer_scheme_request(sources_, taken_text(address), range);
  // The body is read by the runtime away from this thread, which the documentation asks of a
  // response's stream (agile, or made off the UI thread); a song is never read whole here.
  ComPtr<IStream> body = answer_body(answer);
  if (!body) {  // the granted file is gone or locked since
    answer = SchemeAnswer{403, "Forbidden", {{"Cache-Control", "no-store"}}, {}, {}};
    body = answer_body(answer);
  }

  std::string headers;
  for (const auto& [name, value] : answer.headers) headers += name + ": " + value + "\r\n";
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT created = environment_->CreateWebResourceResponse(
      body.Get(), answer.status, to_wide(answer.reason).c_str(), to_wide(headers).c_str(), response.GetAddressOf());
  if (SUCCEEDED(created)) arguments->put_Response(response.Get());
  return S_OK;
}

// A message sent before the view exists is dropped, not kept for later.
void WebViewHost::post_json(const std::string& json) {
  if (view_) view_->PostWebMessageAsJson(to_wide(json).c_str());
}

// Sizes that come before the controller can be ignored, since on_controller reads the window's
// client area itself.
void WebViewHost::resize(RECT bounds) {
  if (controller_) controller_->put_Bounds(bounds);
}

// The view's windows are children that do not take the focus when the window gets it: keys
// would go nowhere until a click. MoveFocus puts it back where the page had it.
void WebViewHost::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// The documentation asks for this on every move of the window: screen readers, magnifiers and
// the view's pop-ups place themselves by it.
void WebViewHost::window_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

}  // namespace tonquel
