#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_dispatcher.h"
#include "shell/page_paths.h"

namespace tonquel {

// The answer of a dialog: a path, a list of paths, or null when the user cancelled.
using DialogDone = std::function<void(nlohmann::ordered_json)>;
using ShowDialog = std::function<void(const nlohmann::json& options, DialogDone done)>;

// Everything the page may ask of the program; anything else is refused.
struct PageServices {
  std::function<void(std::string_view command, const nlohmann::json& arguments, AnswerSink answer)> commands;
  bool file_dialogs = false;
  std::string version;
  ShowDialog open_dialog;
  ShowDialog save_dialog;
  // Speaks a message to screen readers where the webview's live regions do not reach them;
  // unset where they do.
  std::function<void(const std::string& text)> announce;
};

// How one request is answered: once, with a value or with an error text. Command answers come
// from worker threads, so each webview makes these safe to call from any thread.
struct PageReply {
  std::function<void(nlohmann::ordered_json value)> resolve;
  std::function<void(std::string error_text)> reject;
};

// Routes one request of the page interface ({kind, command, args} or {kind, options}) to the
// services. Paths travel through `paths`, which keeps their real bytes: the page's texts
// become paths in a command's arguments, and paths become the page's texts in the answers.
void handle_page_request(const PageServices& services, PagePaths& paths, const nlohmann::json& request,
                         PageReply reply);

// The request's JSON text, parsed, and routed; a text that is no request is refused.
void handle_page_request_text(const PageServices& services, PagePaths& paths, std::string_view text,
                              PageReply reply);

// The JSON text of an answer or event. Paths are bytes, not necessarily UTF-8; a stray byte
// must not stop an answer.
std::string page_json_text(const nlohmann::ordered_json& value);

}  // namespace tonquel
