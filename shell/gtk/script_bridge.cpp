#include "shell/gtk/script_bridge.h"

#include <utility>

#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/glib_handles.h"
#include "shell/gtk/main_thread.h"

namespace tonquel {

namespace {

constexpr const char* kChannelName = "tonquel";

// Paths are bytes, not necessarily UTF-8; a stray byte must not stop an answer or an event.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

ScriptBridge::ScriptBridge(PageServices services, const std::string& page_interface_script, PagePaths& paths)
    : services_(std::move(services)),
      paths_(paths),
      replies_(std::make_shared<PendingReplies>()),
      content_manager_(webkit_user_content_manager_new()) {
  WebKitUserScript* script =
      webkit_user_script_new(page_interface_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kChannelName, nullptr);
  g_signal_connect(content_manager_, (std::string("script-message-with-reply-received::") + kChannelName).c_str(),
                   G_CALLBACK(on_message), this);
}

ScriptBridge::~ScriptBridge() {
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
}

void ScriptBridge::attach(WebKitWebView* view, GtkWindow* window) {
  view_ = view;
  window_ = window;
}

void ScriptBridge::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  std::string script = "window.__tonquelDeliver(" + json_text(std::string(name)) + ", " + json_text(payload) + ");";
  run_on_main_thread([this, script = std::move(script)] {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto& bridge = *static_cast<ScriptBridge*>(self);
  const PendingReplies::Id id = bridge.replies_->add(reply, jsc_value_get_context(message));
  nlohmann::json request;
  if (jsc_value_is_string(message)) {
    GCharHandle text(jsc_value_to_string(message));
    request = nlohmann::json::parse(text.get(), nullptr, false);
  }
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string()) {
    bridge.replies_->reject(id, "malformed request");
    return TRUE;
  }
  bridge.handle(request, id);
  return TRUE;
}

void ScriptBridge::handle(const nlohmann::json& request, PendingReplies::Id id) {
  const std::string kind = request["kind"].get<std::string>();
  const nlohmann::json no_options = nlohmann::json::object();
  const nlohmann::json& options = request.contains("options") ? request["options"] : no_options;
  PendingReplies& replies = *replies_;
  const std::weak_ptr<PendingReplies> later_replies = replies_;
  // Dialogs answer on the main thread, when the user has chosen.
  auto answer_dialog = [later_replies, id, &paths = paths_](nlohmann::ordered_json chosen) {
    const auto waiting = later_replies.lock();
    if (!waiting) return;
    if (chosen.is_string()) chosen = paths.for_page(chosen.get<std::string>());
    if (chosen.is_array()) {
      for (auto& path : chosen) {
        if (path.is_string()) path = paths.for_page(path.get<std::string>());
      }
    }
    waiting->resolve(id, chosen);
  };

  if (kind == "invoke") {
    if (!request.contains("command") || !request["command"].is_string()) {
      replies.reject(id, "malformed request: no command name");
      return;
    }
    nlohmann::json arguments = request.contains("args") ? request["args"] : no_options;
    if (arguments.is_object()) {
      for (auto& argument : arguments) {
        if (argument.is_string()) argument = paths_.from_page(argument.get<std::string>());
      }
    }
    const std::string command = request["command"].get<std::string>();
    // Answers come from worker threads too: they carry the request's number to the main
    // thread, never the reply itself, whose last release must not happen on a worker.
    services_.commands(command, arguments,
                       [later_replies, id, &paths = paths_](CommandAnswer answer) {
                         run_on_main_thread([later_replies, id, &paths, answer = std::move(answer)]() mutable {
                           const auto waiting = later_replies.lock();
                           if (!waiting) return;
                           if (answer.ok()) {
                             nlohmann::ordered_json value = std::move(answer).value();
                             paths.translate_answer(value);
                             waiting->resolve(id, value);
                           } else {
                             waiting->reject(id, answer.error());
                           }
                         });
                       });
  } else if (kind == "version") {
    replies.resolve(id, services_.version);
  } else if ((kind == "openDialog" || kind == "saveDialog") && !services_.file_dialogs) {
    replies.reject(id, "file dialogs are not allowed");
  } else if (kind == "openDialog") {
    show_open_dialog(window_, options, answer_dialog);
  } else if (kind == "saveDialog") {
    show_save_dialog(window_, options, answer_dialog);
  } else {
    replies.reject(id, "not allowed: " + kind);
  }
}

}  // namespace tonquel
