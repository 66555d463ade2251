#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_table.h"
#include "shell/page_paths.h"

namespace tonquel {

// The answer of a dialog: a path, a list of paths, or null when the user cancelled.
using DialogDone = std::function<void(nlohmann::ordered_json)>;
using ShowDialog = std::function<void(const nlohmann::json& options, DialogDone done)>;

// What each system's shell answers itself, beside the engine's commands.
struct ShellRequests {
  std::string version{};
  bool file_dialogs = false;
  ShowDialog open_dialog{};
  ShowDialog save_dialog{};
  // Speaks a message to screen readers where the webview's live regions do not reach them;
  // unset where they do.
  std::function<void(const std::string& text)> announce{};
};

// Adds the shell's requests to the table: version, announce, openDialog and saveDialog, the
// dialogs refused unless file dialogs are allowed. Chosen paths reach the page through `paths`.
void register_shell_requests(CommandTable& table, PagePaths& paths, ShellRequests requests);

// How one request is answered: once, with a value or with an error text. Command answers come
// from worker threads, so each webview makes these safe to call from any thread.
struct PageReply {
  std::function<void(nlohmann::ordered_json value)> resolve;
  std::function<void(std::string error_text)> reject;
};

// Looks up one request of the page interface ({kind, command, args} or {kind, ...}) in the
// table. Paths travel through `paths`, which keeps their real bytes: the page's texts become
// paths in a command's arguments, and paths become the page's texts in the answers.
void handle_page_request(const CommandTable& table, PagePaths& paths, const nlohmann::json& request, PageReply reply);

// The request's JSON text, parsed, and looked up; a text that is no request is refused.
void handle_page_request_text(const CommandTable& table, PagePaths& paths, std::string_view text, PageReply reply);

// The JSON text of an answer or event. Paths are bytes, not necessarily UTF-8; a stray byte
// must not stop an answer.
std::string page_json_text(const nlohmann::ordered_json& value);

}  // namespace tonquel
