/*
 * The two exported functions stand in for those of the WebView2 loader, and their results reach
 * the host later through its own message loop. Creating an environment starts a message-only
 * window, reads the host's custom schemes and queues the completion call; making a controller is
 * queued the same way. Work without a delay goes through a locked queue and a posted message, work
 * with a delay through a timer of that window. The rest of the double shares the one Runtime
 * object.
 */
#include "runtime.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "view.h"
#include "web_resources.h"

namespace webview_double {
namespace {

constexpr UINT kRun = WM_APP + 1;
std::mutex queue_mutex;
std::deque<std::function<void()>> queue;  // guarded by queue_mutex
// Has no lock, so delayed work must be queued on the thread that owns the pump window, where the
// timers also fire.
std::map<UINT_PTR, std::function<void()>> delayed;
UINT_PTR next_timer = 1;
HWND pump = nullptr;

LRESULT CALLBACK pump_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRun) {
    std::function<void()> function;
    {
      // The lock covers only taking the function out. The function may call run_later itself, and
      // locking this mutex twice on one thread is not allowed.
      std::lock_guard lock(queue_mutex);
      if (queue.empty()) return 0;
      function = std::move(queue.front());
      queue.pop_front();
    }
    function();
    return 0;
  }
  if (message == WM_TIMER) {
    // Window timers repeat until killed. Stopping it first keeps it from firing again while the
    // function runs a message loop of its own.
    KillTimer(window, wparam);
    auto found = delayed.find(wparam);
    if (found == delayed.end()) return 0;
    auto function = std::move(found->second);
    delayed.erase(found);
    function();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

std::string environment_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The custom schemes the host registered, as the runtime reads them from the options.
nlohmann::json scheme_registrations(ICoreWebView2EnvironmentOptions* options) {
  nlohmann::json schemes = nlohmann::json::array();
  ICoreWebView2EnvironmentOptions4* options4 = nullptr;
  // Missing options, or options without this interface, count as no custom schemes, not as an
  // error.
  if (options == nullptr ||
      FAILED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(&options4)))) {
    return schemes;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  if (SUCCEEDED(options4->lpVtbl->GetCustomSchemeRegistrations(options4, &count, &registrations))) {
    for (UINT32 index = 0; index < count; ++index) {
      auto* registration = registrations[index];
      LPWSTR name = nullptr;
      BOOL secure = FALSE;
      registration->lpVtbl->get_SchemeName(registration, &name);
      registration->lpVtbl->get_TreatAsSecure(registration, &secure);
      UINT32 origin_count = 0;
      LPWSTR* origins = nullptr;
      nlohmann::json allowed = nlohmann::json::array();
      if (SUCCEEDED(registration->lpVtbl->GetAllowedOrigins(registration, &origin_count, &origins))) {
        for (UINT32 origin = 0; origin < origin_count; ++origin) {
          allowed.push_back(utf8(origins[origin]));
          // The caller owns everything handed out here: each origin text and then their array,
          // each name, each registration and at last the array of registrations.
          CoTaskMemFree(origins[origin]);
        }
        CoTaskMemFree(origins);
      }
      schemes.push_back({{"name", utf8(name)}, {"secure", secure != FALSE}, {"origins", allowed}});
      // known_scheme reads this list when a page is loaded; an address whose scheme is neither
      // here nor HTTP(S) fails to load.
      runtime().custom_schemes.push_back(utf8(name));
      CoTaskMemFree(name);
      registration->lpVtbl->Release(registration);
    }
    CoTaskMemFree(registrations);
  }
  options4->lpVtbl->Release(options4);
  return schemes;
}

struct Environment : ComObject {};

const ICoreWebView2EnvironmentVtbl* environment_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2EnvironmentVtbl>();
    t.CreateCoreWebView2Controller = [](ICoreWebView2Environment*, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
      if (!IsWindow(parent)) return E_INVALIDARG;
      // The queued function runs after this call has returned, when the host may have released its
      // handler. The extra reference keeps it alive until it has been invoked.
      done->lpVtbl->AddRef(done);
      run_later([parent, done] {
        ICoreWebView2Controller* controller = create_controller(parent);
        raise([&] { done->lpVtbl->Invoke(done, S_OK, controller); });
        done->lpVtbl->Release(done);
      });
      return S_OK;
    };
    t.CreateWebResourceResponse = create_response;
    t.get_BrowserVersionString = [](ICoreWebView2Environment*, LPWSTR* version) -> HRESULT {
      *version = co_text(L"0.0.0.0 (test double)");
      return S_OK;
    };
    return t;
  }();
  return &table;
}

}  // namespace

Runtime& runtime() {
  static Runtime state;
  return state;
}

void log_event(const nlohmann::json& line) {
  // Opened once, at the first event, for appending. Without a path the lines go to stderr; if the
  // file cannot be opened, events are dropped.
  static FILE* file = [] {
    const std::string path = environment_text("TONQUEL_WEBVIEW2_DOUBLE_LOG");
    return path.empty() ? stderr : std::fopen(path.c_str(), "a");
  }();
  if (file == nullptr) return;
  // Bytes that are not valid UTF-8 are replaced, where the default would throw. The flush after
  // each line keeps the log complete up to the last event if the process ends abruptly.
  std::fprintf(file, "%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  std::fflush(file);
}

void start_pump() {
  if (pump != nullptr) return;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = pump_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"WebView2DoublePump";
  RegisterClassW(&window_class);
  // The window belongs to the thread of the first call, and its work runs only while that thread
  // dispatches messages.
  pump = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
}

void run_later(std::function<void()> function, unsigned delay_ms) {
  if (delay_ms > 0) {
    const UINT_PTR id = next_timer++;
    delayed[id] = std::move(function);
    SetTimer(pump, id, delay_ms, nullptr);
    return;
  }
  {
    std::lock_guard lock(queue_mutex);
    queue.push_back(std::move(function));
  }
  PostMessageW(pump, kRun, 0, 0);
}

bool filtered(const std::string& address) {
  for (const auto& filter : runtime().filters) {
    const auto star = filter.find('*');
    if (star == std::string::npos ? address == filter : address.compare(0, star, filter, 0, star) == 0) return true;
  }
  return false;
}

}  // namespace webview_double

using namespace webview_double;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  start_pump();
  log_event({{"environment", {{"schemes", scheme_registrations(options)}, {"data_folder", utf8(user_data_folder)}}}});
  auto* environment = make_object<Environment>(environment_table(), {&IID_ICoreWebView2Environment});
  // Set before the completion is queued, because the queued function reads it when it runs. The
  // Runtime keeps the object's first reference.
  runtime().environment = reinterpret_cast<ICoreWebView2Environment*>(environment);
  // A runtime that cannot start (a data folder it cannot write, say) reports it through the
  // completion handler; the script then plays without a page.
  const bool fails = !environment_text("TONQUEL_WEBVIEW2_DOUBLE_ENVIRONMENT_FAILS").empty();
  done->lpVtbl->AddRef(done);
  run_later([done, fails] {
    if (fails) start_script();
    raise([&] { done->lpVtbl->Invoke(done, fails ? E_ACCESSDENIED : S_OK, fails ? nullptr : runtime().environment); });
    done->lpVtbl->Release(done);
  });
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  *version = co_text(L"0.0.0.0 (test double)");
  return S_OK;
}
