/*
 * Parks WebKit's reply objects under numbers until their answers come. add takes a reference on
 * the reply and one on its context; resolve and reject both pull the entry out through take,
 * answer, and give the two references back through release. The table has no lock, which is why
 * calls stay on one thread.
 */
#include "shell/gtk/pending_replies.h"

#include "shell/gtk/glib_handles.h"
#include "shell/page_requests.h"

namespace tonquel {
PendingReplies::~PendingReplies() {
  for (const auto& [id, waiting] : waiting_) release(waiting);
}

PendingReplies::Id PendingReplies::add(WebKitScriptMessageReply* reply, JSCContext* context) {
  // Counting up without reuse keeps a late second answer from reaching a newer request; the first
  // number is 1.
  const Id id = ++next_id_;
  waiting_.emplace(id, Waiting{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
  return id;
}

void PendingReplies::resolve(Id id, const nlohmann::ordered_json& value) {
  Waiting waiting{};
  if (!take(id, waiting)) return;
  {
    // The block ends the string value before release lets go of its context.
    GObjectHandle<JSCValue> text(jsc_value_new_string(waiting.context, page_json_text(value).c_str()));
    webkit_script_message_reply_return_value(waiting.reply, text.get());
  }
  release(waiting);
}

void PendingReplies::reject(Id id, const std::string& error_text) {
  Waiting waiting{};
  if (!take(id, waiting)) return;
  webkit_script_message_reply_return_error_message(waiting.reply, error_text.c_str());
  release(waiting);
}

bool PendingReplies::take(Id id, Waiting& waiting) {
  const auto found = waiting_.find(id);
  if (found == waiting_.end()) return false;
  waiting = found->second;
  waiting_.erase(found);
  return true;
}

void PendingReplies::release(const Waiting& waiting) {
  webkit_script_message_reply_unref(waiting.reply);
  g_object_unref(waiting.context);
}

}  // namespace tonquel
