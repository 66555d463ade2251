#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_table.h"
#include "shell/page_paths.h"

namespace tonquel {

// The page interface over WebView2's web messages. The page's channel sends {id, request}
// (the request's JSON text); the answer goes back as {id, answer} (the answer's JSON text) or
// {id, error}, and events as {event, payload}. Files dragged over the page come as {drop:
// "enter" | "leave" | "drop"}, the dropped ones as File objects beside the message, and go back
// as the drag events. Only messages from the page's own origin are handled: any other
// document's are dropped unanswered.
class MessageRouter {
 public:
  // Sends one web message's JSON to the page. Called from any thread: answers come from
  // worker threads, so the function moves them to the UI thread itself.
  using PostToPage = std::function<void(std::string json)>;

  MessageRouter(const CommandTable& commands, PagePaths& paths, PostToPage post);

  // A web message from the document at `source`, with the paths of the files it carried; on
  // the UI thread.
  void receive(std::string_view source, std::string_view message_json, const std::vector<std::string>& files = {});

  // Sends an event to the page; from any thread.
  void emit(std::string_view name, const nlohmann::ordered_json& payload);

 private:
  void receive_drop(const std::string& stage, const std::vector<std::string>& files);

  const CommandTable& commands_;
  PagePaths& paths_;
  PostToPage post_;
};

// Whether a web message's source document is the program's page.
bool is_page_source(std::string_view source);

}  // namespace tonquel
