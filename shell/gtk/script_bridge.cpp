/*
 * Passes text between the page's script and native code in both directions. An incoming message is
 * stored as a numbered waiting reply, and its text goes to the request handler with two callbacks;
 * either one takes the number back to the main thread to settle the reply. Events travel outward
 * as a script call evaluated in the view, so they are dropped until attach has been called.
 */
#include "shell/gtk/script_bridge.h"

#include <utility>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/main_thread.h"

namespace tonquel {

namespace {

constexpr const char* kChannelName = "tonquel";

}  // namespace

ScriptBridge::ScriptBridge(const CommandTable& commands, const std::string& page_interface_script, PagePaths& paths)
    : commands_(commands),
      paths_(paths),
      replies_(std::make_shared<PendingReplies>()),
      content_manager_(webkit_user_content_manager_new()) {
  WebKitUserScript* script =
      webkit_user_script_new(page_interface_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kChannelName, nullptr);
  // The signal's detail limits the handler to one channel:
  // script-message-with-reply-received::tonquel.
  g_signal_connect(content_manager_, (std::string("script-message-with-reply-received::") + kChannelName).c_str(),
                   G_CALLBACK(on_message), this);
}

ScriptBridge::~ScriptBridge() {
  // The view can hold its own reference to the manager, so a message after this point would
  // otherwise reach on_message with a dangling pointer.
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
}

void ScriptBridge::attach(WebKitWebView* view) { view_ = view; }

void ScriptBridge::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  // Built on the calling thread, so the payload need not outlive the call.
  std::string script = "window.__tonquelDeliver(" + page_json_text(std::string(name)) + ", " + page_json_text(payload) + ");";
  run_on_main_thread([this, script = std::move(script)] {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  auto& bridge = *static_cast<ScriptBridge*>(self);
  // Added before the request is handled: a callback made on the main thread runs at once and needs
  // the number already in the table.
  const PendingReplies::Id id = bridge.replies_->add(reply, jsc_value_get_context(message));
  std::string text;
  // A message that is not a string goes on as empty text.
  if (jsc_value_is_string(message)) {
    GCharHandle value(jsc_value_to_string(message));
    text = value.get();
  }
  // Answers come from worker threads too: they carry the request's number to the main thread,
  // never the reply itself, whose last release must not happen on a worker.
  const std::weak_ptr<PendingReplies> later_replies = bridge.replies_;
  handle_page_request_text(
      bridge.commands_, bridge.paths_, text,
      PageReply{[later_replies, id](nlohmann::ordered_json value) {
                  run_on_main_thread([later_replies, id, value = std::move(value)] {
                    if (const auto waiting = later_replies.lock()) waiting->resolve(id, value);
                  });
                },
                [later_replies, id](std::string error_text) {
                  run_on_main_thread([later_replies, id, error_text = std::move(error_text)] {
                    if (const auto waiting = later_replies.lock()) waiting->reject(id, error_text);
                  });
                }});
  // TRUE tells WebKit that the reply is taken care of, even when its answer comes later.
  return TRUE;
}

}  // namespace tonquel
