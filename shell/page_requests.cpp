/*
 * Carries the page's JSON requests to the command table and the answers back. The kind of a
 * request decides whether it is looked up as a request or as a command, and one callback turns the
 * handler's answer into a resolve or a reject. Command arguments and answers pass through the same
 * PagePaths, which the callbacks hold by reference, so it must outlive every pending answer.
 */
#include "shell/page_requests.h"

#include <utility>

namespace tonquel {
namespace {

// The null of a cancelled dialog is neither a string nor an array and passes through unchanged.
nlohmann::ordered_json chosen_for_page(PagePaths& paths, nlohmann::ordered_json chosen) {
  if (chosen.is_string()) chosen = paths.for_page(chosen.get<std::string>());
  if (chosen.is_array()) {
    for (auto& path : chosen) {
      if (path.is_string()) path = paths.for_page(path.get<std::string>());
    }
  }
  return chosen;
}

// A dialog's entry; it answers when the user has chosen.
CommandEntry dialog_entry(std::string name, bool allowed, PagePaths& paths, ShowDialog show) {
  return {.name = std::move(name),
          .asked_as = AskedAs::request,
          .arguments = {{"options", ArgumentType::optional_value}},
          .handler = [allowed, &paths, show = std::move(show)](const nlohmann::json& arguments, AnswerSink answer) {
            // The entry is in the table even when dialogs are off, so the page gets this error
            // text as its answer.
            if (!allowed) {
              answer(CommandAnswer::failure("file dialogs are not allowed"));
              return;
            }
            const nlohmann::json& options = arguments.contains("options") ? arguments["options"] : nlohmann::json::object();
            // The answer moves into the callback, which can therefore run after this handler has
            // returned.
            show(options, [&paths, answer = std::move(answer)](nlohmann::ordered_json chosen) {
              answer(CommandAnswer::success(chosen_for_page(paths, std::move(chosen))));
            });
          }};
}

}  // namespace

void register_shell_requests(CommandTable& table, PagePaths& paths, ShellRequests requests) {
  table.add({.name = "version",
             .asked_as = AskedAs::request,
             .handler = [version = requests.version](const nlohmann::json&, AnswerSink answer) {
               answer(CommandAnswer::success(version));
             }});
  table.add({.name = "announce",
             .asked_as = AskedAs::request,
             .arguments = {{"text"}},
             .handler = [announce = std::move(requests.announce)](const nlohmann::json& arguments, AnswerSink answer) {
               // Without an announcer the request still succeeds, with null as its value.
               if (announce) announce(string_argument(arguments, "text"));
               answer(CommandAnswer::success(nullptr));
             }});
  table.add(dialog_entry("openDialog", requests.file_dialogs, paths, std::move(requests.open_dialog)));
  table.add(dialog_entry("saveDialog", requests.file_dialogs, paths, std::move(requests.save_dialog)));
}

void handle_page_request(const CommandTable& table, PagePaths& paths, const nlohmann::json& request, PageReply reply) {
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string()) {
    reply.reject("malformed request");
    return;
  }
  // The reply is copied, not moved, because the check for the command name further down may still
  // reject through it.
  auto answer = [reply, &paths](CommandAnswer answer) {
    if (!answer.ok()) {
      reply.reject(answer.error());
      return;
    }
    nlohmann::ordered_json value = std::move(answer).value();
    paths.translate_answer(value);
    reply.resolve(std::move(value));
  };
  const std::string kind = request["kind"].get<std::string>();
  if (kind != "invoke") {
    // The kind itself is the name looked up here, and the whole request object serves as the
    // arguments, its strings left as the page sent them.
    table.call(AskedAs::request, kind, request, std::move(answer));
    return;
  }
  if (!request.contains("command") || !request["command"].is_string()) {
    reply.reject("malformed request: no command name");
    return;
  }
  nlohmann::json arguments = request.contains("args") ? request["args"] : nlohmann::json::object();
  // Only strings directly inside the arguments are translated; nested ones reach the command as
  // sent.
  if (arguments.is_object()) {
    for (auto& argument : arguments) {
      if (argument.is_string()) argument = paths.from_page(argument.get<std::string>());
    }
  }
  table.call(AskedAs::command, request["command"].get<std::string>(), arguments, std::move(answer));
}

void handle_page_request_text(const CommandTable& table, PagePaths& paths, std::string_view text, PageReply reply) {
  // With exceptions turned off, a text that is not JSON parses to a discarded value, which is no
  // object and is rejected as malformed.
  handle_page_request(table, paths, nlohmann::json::parse(text, nullptr, false), std::move(reply));
}

std::string page_json_text(const nlohmann::ordered_json& value) {
  // The default error handler would throw on invalid UTF-8; this one writes U+FFFD instead.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tonquel
