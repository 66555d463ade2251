// The scripted page: a JSON list of steps (TONQUEL_WEBVIEW2_DOUBLE_SCRIPT) played once the
// page has loaded, one step at a time, each writing what it saw to the log.
//   {"message": M, "files": [paths], "dragged": true}  the page posts M (with the files as
//       additional objects; a dragged one only when the view takes external drops)
//   {"wait": TEXT, "timeout_ms": N}   until a message the host posted contains TEXT (each
//       message satisfies one wait)
//   {"request": ADDRESS, "range": "bytes=..."}  the player's media request
//   {"dialog": {"name": TEXT, "button": "ok" | "cancel", "after_ms": N}}  from now on, answers
//       the next dialog of the window's thread, however the steps go on meanwhile
//   {"focus_host": true}, {"log_focus": true}, {"move": true}, {"log_position": true},
//   {"process_failed": KIND}, {"pause_ms": N}, {"close": true}
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "runtime.h"
#include "view.h"
#include "web_resources.h"

namespace webview_double {
namespace {

// Milliseconds between two ticks. At most one step ends per tick, so ten steps that need no
// waiting still take about 200 ms.
constexpr unsigned kTick = 20;

struct File : ComObject {
  std::wstring path;
};

const ICoreWebView2FileVtbl* file_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2FileVtbl>();
    t.get_Path = [](ICoreWebView2File* self, LPWSTR* path) -> HRESULT {
      *path = co_text(self_of<File>(self)->path);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// Holds the first reference of each file and gives it up in the destructor. A file the host
// fetched by index lives on until the host releases it too.
struct Objects : ComObject {
  std::vector<File*> files;
  ~Objects() {
    for (auto* file : files) release(file);
  }
};

const ICoreWebView2ObjectCollectionViewVtbl* objects_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2ObjectCollectionViewVtbl>();
    t.get_Count = [](ICoreWebView2ObjectCollectionView* self, UINT32* count) -> HRESULT {
      *count = static_cast<UINT32>(self_of<Objects>(self)->files.size());
      return S_OK;
    };
    t.GetValueAtIndex = [](ICoreWebView2ObjectCollectionView* self, UINT32 index, IUnknown** value) -> HRESULT {
      auto& files = self_of<Objects>(self)->files;
      if (index >= files.size()) return E_INVALIDARG;
      add_reference(files[index]);
      *value = reinterpret_cast<IUnknown*>(files[index]);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

struct Message : ComObject {
  std::string source;
  std::string json;
  Objects* objects = nullptr;
  // There is no null check in release, so objects must be set before the last reference goes;
  // send_page_message does this before it calls the host.
  ~Message() { release(objects); }
};

const ICoreWebView2WebMessageReceivedEventArgs2Vtbl* message_table() {
  static const auto table = [] {
    auto t = unknown_table<ICoreWebView2WebMessageReceivedEventArgs2Vtbl>();
    t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs2* self, LPWSTR* source) -> HRESULT {
      *source = co_text(wide(self_of<Message>(self)->source));
      return S_OK;
    };
    t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs2* self, LPWSTR* json) -> HRESULT {
      *json = co_text(wide(self_of<Message>(self)->json));
      return S_OK;
    };
    t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs2* self, LPWSTR* text) -> HRESULT {
      // With exceptions off, text that does not parse becomes a discarded value, which is no
      // string either. So "ready" in JSON quotes comes out as ready, while an object or broken
      // JSON gives E_INVALIDARG.
      const auto value = nlohmann::json::parse(self_of<Message>(self)->json, nullptr, false);
      if (!value.is_string()) return E_INVALIDARG;
      *text = co_text(wide(value.get<std::string>()));
      return S_OK;
    };
    t.get_AdditionalObjects = [](ICoreWebView2WebMessageReceivedEventArgs2* self, ICoreWebView2ObjectCollectionView** objects) -> HRESULT {
      auto* own = self_of<Message>(self)->objects;
      // The host releases what it receives. Without this extra reference its Release would use up
      // the one the message gives back in its destructor.
      add_reference(own);
      *objects = reinterpret_cast<ICoreWebView2ObjectCollectionView*>(own);
      return S_OK;
    };
    return t;
  }();
  return &table;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Reading the bytes as unsigned keeps those above 127 from becoming negative indexes. The high
  // half comes first: the byte 10 is written "0a".
  for (unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Where the player takes a media answer's body to start in the file: ranges are honoured on
// HTTP(S) only; on a custom scheme the runtime's media stack takes any body as the whole file.
std::uint64_t body_start(const std::string& address, const Exchange& exchange) {
  if (!address.starts_with("https://") && !address.starts_with("http://")) return 0;
  const auto range = exchange.header("Content-Range");
  if (exchange.status != 206 || !range || !range->starts_with("bytes ")) return 0;
  // Skips the 6 characters of "bytes " and stops at the dash, so "bytes 500-999/2000" gives 500.
  return std::strtoull(range->c_str() + 6, nullptr, 10);
}

struct DialogAnswer {
  nlohmann::json how;
  DWORD seen_at = 0;  // when the dialog was first seen; 0 until then
};

// The progress of the process's one script. The step at next stays current until play returns
// true, while dialogs is a separate queue that is worked off on every tick.
struct Script {
  nlohmann::json steps = nlohmann::json::array();
  std::size_t next = 0;
  std::vector<bool> matched;  // per message the host posted: a wait took it already
  DWORD step_started = 0;
  std::vector<DialogAnswer> dialogs;
  bool started = false;
};

Script& script() {
  static Script state;
  return state;
}

HWND visible_dialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // "#32770" is the window class Windows uses for dialog boxes, message boxes among them.
        // Returning FALSE ends the search at the first visible one.
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string window_text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return utf8(text);
}

// Answers one dialog at most per call. The front entry goes to whichever dialog is visible, so
// answers must be queued in the order the dialogs appear.
void answer_dialogs() {
  auto& dialogs = script().dialogs;
  if (dialogs.empty()) return;
  HWND dialog = visible_dialog();
  if (dialog == nullptr) return;
  DialogAnswer& answer = dialogs.front();
  if (answer.seen_at == 0) answer.seen_at = GetTickCount();
  // The time runs from the first sight of the dialog, not from the step that queued the answer:
  // seen at 1000 with after_ms 300, it is left open until 1300. The unsigned difference stays
  // right when the tick count wraps.
  if (GetTickCount() - answer.seen_at < answer.how.value("after_ms", 0u)) return;
  std::string text;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (std::wstring(name) == L"Static") *reinterpret_cast<std::string*>(out) += window_text(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  HWND owner = GetWindow(dialog, GW_OWNER);
  log_event({{"dialog", {{"title", window_text(dialog)},
                         {"owner", owner == nullptr ? nlohmann::json(nullptr) : nlohmann::json(window_text(owner))},
                         {"text", text}}}});
  if (answer.how.contains("name")) {
    HWND edit = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM out) -> BOOL {
          wchar_t name[16] = {};
          GetClassNameW(child, name, 16);
          // The enumeration also visits children of children, so an edit field nested in another
          // control is found. The first visible one gets the name.
          if (std::wstring(name) != L"Edit" || !IsWindowVisible(child)) return TRUE;
          *reinterpret_cast<HWND*>(out) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr) SetWindowTextW(edit, wide(answer.how["name"].get<std::string>()).c_str());
  }
  const int button = answer.how.value("button", "ok") == "cancel" ? IDCANCEL : IDOK;
  // Posted, not sent, so that the dialog handles the click after this function has returned. A
  // sent click would run the dialog's code right here, before the answer is logged and taken off
  // the queue.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
  log_event({{"dialog_answered", answer.how.value("button", "ok")}});
  dialogs.erase(dialogs.begin());
}

const char* focus_place() {
  HWND focus = GetFocus();
  if (focus == runtime().view_window) return "view";
  if (focus == runtime().parent) return "window";
  return focus == nullptr ? "none" : "other";
}

// One step; false while it must wait.
bool play(const nlohmann::json& step) {
  Runtime& state = runtime();
  Script& own = script();
  const DWORD waited = GetTickCount() - own.step_started;
  if (step.contains("message")) {
    // The runtime raises no event while one of the host's handlers runs.
    if (state.handler_depth > 0) return false;
    std::vector<std::string> files;
    for (const auto& file : step.value("files", nlohmann::json::array())) files.push_back(file.get<std::string>());
    if (step.value("dragged", false) && !state.allow_external_drop) {
      log_event({{"drop_refused", step["message"]}});
      return true;
    }
    // The value goes back to JSON text here, so a plain string keeps its quotes and
    // TryGetWebMessageAsString can recognise it.
    send_page_message(step.value("source", "tonquel://app/index.html"), step["message"].dump(), files);
  } else if (step.contains("wait")) {
    const std::string text = step["wait"].get<std::string>();
    // Adds an unset flag for each message posted since the last look. The search starts at the
    // oldest message, so one that came before this step began still counts: with two messages
    // containing "ready", a first wait takes index 0 and a second takes index 1.
    own.matched.resize(state.posted.size());
    for (std::size_t index = 0; index < state.posted.size(); ++index) {
      if (!own.matched[index] && state.posted[index].find(text) != std::string::npos) {
        own.matched[index] = true;
        return true;
      }
    }
    // Once the time is up, the timeout is only logged and the step counts as done, so the script
    // goes on to the next one.
    if (waited < step.value("timeout_ms", 60000u)) return false;
    log_event({{"timeout", text}});
  } else if (step.contains("request")) {
    if (state.handler_depth > 0) return false;
    const std::string address = step["request"].get<std::string>();
    std::optional<std::string> range;
    if (step.contains("range")) range = step["range"].get<std::string>();
    const Exchange exchange = ask_host(address, range, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA, 16);
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : exchange.headers) headers[name] = value;
    log_event({{"media", address}, {"answered", exchange.answered}, {"status", exchange.status}, {"headers", headers},
               {"body_length", exchange.body_length}, {"first_bytes", hex(exchange.body)},
               {"starts_at", body_start(address, exchange)}, {"memory_growth", exchange.memory_growth}});
  } else if (step.contains("dialog")) {
    // Only queues the answer and ends the step, so that a later step can open the dialog.
    own.dialogs.push_back({step["dialog"], 0});
  } else if (step.contains("focus_host")) {
    SetFocus(state.parent);
  } else if (step.contains("log_focus")) {
    log_event({{"focus", focus_place()}});
  } else if (step.contains("move")) {
    RECT frame{};
    GetWindowRect(state.parent, &frame);
    // Moves the window 40 pixels right and 30 down. The two zeros are no size, since SWP_NOSIZE
    // makes the call ignore them.
    SetWindowPos(state.parent, nullptr, frame.left + 40, frame.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (step.contains("log_position")) {
    log_event({{"position_notices", state.position_notices}});
  } else if (step.contains("process_failed")) {
    if (state.handler_depth > 0) return false;
    raise_process_failed(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(step["process_failed"].get<int>()));
  } else if (step.contains("pause_ms")) {
    // False leaves the step current, and the next tick asks again with a larger waited.
    return waited >= step["pause_ms"].get<unsigned>();
  } else if (step.contains("close")) {
    PostMessageW(state.parent, WM_CLOSE, 0, 0);
  }
  return true;
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  Script& own = script();
  // Stands outside the playing guard on purpose. A step whose message makes the host open a modal
  // dialog has not returned from play yet, and only these nested ticks can answer the dialog and
  // let the step end.
  answer_dialogs();
  // A nested loop (a dialog) may run this while a step is being played.
  static bool playing = false;
  if (!playing && own.next < own.steps.size()) {
    playing = true;
    if (play(own.steps[own.next])) {
      ++own.next;
      // The clock restarts only when a step ends, so timeouts and pauses count from the moment
      // their own step became current.
      own.step_started = GetTickCount();
    }
    playing = false;
  }
}

}  // namespace

void send_page_message(const std::string& source, const std::string& json, const std::vector<std::string>& files) {
  Runtime& state = runtime();
  log_event({{"page_message", nlohmann::json::parse(json, nullptr, false)}, {"files", files}});
  // With no handler registered the message is logged and goes no further.
  if (state.message_received == nullptr) return;
  auto* objects = make_object<Objects>(objects_table(), {&IID_ICoreWebView2ObjectCollectionView});
  for (const auto& path : files) {
    auto* file = make_object<File>(file_table(), {&IID_ICoreWebView2File});
    file->path = wide(path);
    objects->files.push_back(file);
  }
  // One object answers for both versions of the interface: the newer table begins with the older
  // one's methods in the same order, which also makes the cast in the call below valid.
  auto* message = make_object<Message>(message_table(), {&IID_ICoreWebView2WebMessageReceivedEventArgs,
                                                          &IID_ICoreWebView2WebMessageReceivedEventArgs2});
  message->source = source;
  message->json = json;
  message->objects = objects;
  raise([&] {
    state.message_received->lpVtbl->Invoke(state.message_received, state.view,
                                           reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(message));
  });
  // Unless the handler kept a reference, this destroys the message, which releases the collection,
  // which in turn releases each file.
  release(message);
}

void start_script() {
  Script& own = script();
  // Later calls leave the running script alone, so it keeps its place when the host loads another
  // page.
  if (own.started) return;
  own.started = true;
  if (const char* path = std::getenv("TONQUEL_WEBVIEW2_DOUBLE_SCRIPT")) {
    std::ifstream file(path);
    // A file that cannot be read gives empty text, which fails to parse just as broken JSON does.
    // Both end in the fault line and an empty list of steps.
    own.steps = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    if (!own.steps.is_array()) {
      log_event({{"fault", "the script is not a JSON list"}});
      own.steps = nlohmann::json::array();
    }
  }
  own.step_started = GetTickCount();
  // A thread timer: modal loops (dialogs, message boxes) dispatch it too.
  SetTimer(nullptr, 0, kTick, tick);
}

}  // namespace webview_double
