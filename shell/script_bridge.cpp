/*
 * Connects the page's scripts with the program through WebKitGTK. The constructor injects the
 * interface script and opens a message channel; on_message parses what arrives there, wraps
 * WebKit's reply in a PendingReply and lets handle choose the service. Command answers are taken
 * to the main thread before their paths are translated and the reply is given. Events go the other
 * way: emit turns them into a script call for the view, which attach has to supply first.
 */
#include "shell/script_bridge.h"

#include <utility>

#include "shell/file_dialogs.h"
#include "shell/glib_handles.h"
#include "shell/main_thread.h"

namespace tonquel {

namespace {

// The page finds the channel under this name in window.webkit.messageHandlers; the registration
// and the signal's detail both have to use it.
constexpr const char* kChannelName = "tonquel";

// Paths are bytes, not necessarily UTF-8; a stray byte must not stop an answer or an event.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// One request of the page waiting for its answer. Answered once, on the main thread; the
// page's promise resolves with the JSON text of a value or rejects with an error text.
class PendingReply {
 public:
  // Takes references of its own, since a command or a dialog may answer long after the signal
  // handler that delivered the reply has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  // A copy would release the same two references a second time.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void resolve(const nlohmann::ordered_json& value) {
    GObjectHandle<JSCValue> text(jsc_value_new_string(context_, json_text(value).c_str()));
    webkit_script_message_reply_return_value(reply_, text.get());
  }

  void reject(const std::string& error_text) {
    webkit_script_message_reply_return_error_message(reply_, error_text.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

ScriptBridge::ScriptBridge(PageServices services, const std::string& page_interface_script, PagePaths& paths)
    : services_(std::move(services)), paths_(paths), content_manager_(webkit_user_content_manager_new()) {
  // Injected at document start, the interface exists before the page's own scripts run. Frames
  // inside the page do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(page_interface_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kChannelName, nullptr);
  g_signal_connect(content_manager_, (std::string("script-message-with-reply-received::") + kChannelName).c_str(),
                   G_CALLBACK(on_message), this);
}

ScriptBridge::~ScriptBridge() {
  // Others, such as a view, may keep the content manager alive longer than this object, so the
  // handler that points here has to go first.
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
}

void ScriptBridge::attach(WebKitWebView* view, GtkWindow* window) {
  view_ = view;
  window_ = window;
}

void ScriptBridge::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  // Both parts go in as JSON, which also quotes and escapes them: name "progress" with payload
  // {"done":3} gives window.__tonquelDeliver("progress", {"done":3});
  std::string script = "window.__tonquelDeliver(" + json_text(std::string(name)) + ", " + json_text(payload) + ");";
  // The queued function owns the script text, so the caller's name and payload need not last. It
  // holds the bridge by pointer, so the bridge has to outlive it.
  run_on_main_thread([this, script = std::move(script)] {
    // Events that reach the main thread before attach are dropped.
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  // Made before any check, so that a refusal can be answered too. It is shared because the
  // callbacks that may answer later each hold on to it.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  nlohmann::json request;
  // A message that is not a string leaves the request null, and bad JSON gives a discarded value;
  // both fail the object test below.
  if (jsc_value_is_string(message)) {
    GCharHandle text(jsc_value_to_string(message));
    request = nlohmann::json::parse(text.get(), nullptr, false);
  }
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string()) {
    pending->reject("malformed request");
    // TRUE tells WebKit that the reply is taken care of, whether it was given already or comes
    // later.
    return TRUE;
  }
  static_cast<ScriptBridge*>(self)->handle(request, std::move(pending));
  return TRUE;
}

void ScriptBridge::handle(const nlohmann::json& request, std::shared_ptr<PendingReply> reply) {
  // on_message has already made sure that the kind is there and is a string.
  const std::string kind = request["kind"].get<std::string>();
  const nlohmann::json no_options = nlohmann::json::object();
  const nlohmann::json& options = request.contains("options") ? request["options"] : no_options;
  // Chosen paths are entered in the table here, so that from_page finds their real bytes when the
  // page names them in a later command.
  auto answer_dialog = [reply, &paths = paths_](nlohmann::ordered_json chosen) {
    if (chosen.is_string()) chosen = paths.for_page(chosen.get<std::string>());
    if (chosen.is_array()) {
      for (auto& path : chosen) {
        if (path.is_string()) path = paths.for_page(path.get<std::string>());
      }
    }
    reply->resolve(chosen);
  };

  if (kind == "invoke") {
    if (!request.contains("command") || !request["command"].is_string()) {
      reply->reject("malformed request: no command name");
      return;
    }
    nlohmann::json arguments = request.contains("args") ? request["args"] : no_options;
    if (arguments.is_object()) {
      for (auto& argument : arguments) {
        // Strings that are no known page text come back unchanged, so ordinary text arguments can
        // take the same way as paths.
        if (argument.is_string()) argument = paths_.from_page(argument.get<std::string>());
      }
    }
    const std::string command = request["command"].get<std::string>();
    services_.commands(command, arguments, [reply, &paths = paths_](CommandAnswer answer) {
      // The answer may arrive on a worker thread, while the reply and its JavaScript values belong
      // to the main thread. The function is mutable so that the value can be moved out of the
      // answer instead of copied.
      run_on_main_thread([reply, &paths, answer = std::move(answer)]() mutable {
        if (answer.ok()) {
          nlohmann::ordered_json value = std::move(answer).value();
          paths.translate_answer(value);
          reply->resolve(value);
        } else {
          reply->reject(answer.error());
        }
      });
    });
  } else if (kind == "version") {
    reply->resolve(services_.version);
  } else if ((kind == "openDialog" || kind == "saveDialog") && !services_.file_dialogs) {
    reply->reject("file dialogs are not allowed");
  } else if (kind == "openDialog") {
    show_open_dialog(window_, options, answer_dialog);
  } else if (kind == "saveDialog") {
    show_save_dialog(window_, options, answer_dialog);
  } else {
    // An unknown kind is answered as well, else the page's promise would stay pending.
    reply->reject("not allowed: " + kind);
  }
}

}  // namespace tonquel
