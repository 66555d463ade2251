#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "bridge/command_table.h"
#include "shell/gtk/pending_replies.h"
#include "shell/page_paths.h"
#include "shell/page_requests.h"

namespace tonquel {

// The channel between the page and the program: the page interface injected before the
// page's own script, the requests it sends (commands, dialogs, version, messages for a screen
// reader) with their deferred answers, and events sent to the page.
class ScriptBridge {
 public:
  // Requests are looked up in `commands`. Paths travel between page and program through
  // paths, which keeps their real bytes.
  ScriptBridge(const CommandTable& commands, const std::string& page_interface_script, PagePaths& paths);
  ~ScriptBridge();
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  WebKitUserContentManager* content_manager() const { return content_manager_; }

  // The view that events go to; main thread.
  void attach(WebKitWebView* view);

  // Sends an event to the page; from any thread, dropped while there is no page.
  void emit(std::string_view name, const nlohmann::ordered_json& payload);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  const CommandTable& commands_;
  PagePaths& paths_;
  // Shared only so that answers arriving after the bridge has gone find nothing to answer.
  std::shared_ptr<PendingReplies> replies_;
  WebKitUserContentManager* content_manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace tonquel
