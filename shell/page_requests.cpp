#include "shell/page_requests.h"

#include <memory>
#include <utility>

namespace tonquel {

void handle_page_request(const PageServices& services, PagePaths& paths, const nlohmann::json& request,
                         PageReply reply) {
  if (!request.is_object() || !request.contains("kind") || !request["kind"].is_string()) {
    reply.reject("malformed request");
    return;
  }
  const std::string kind = request["kind"].get<std::string>();
  const nlohmann::json no_options = nlohmann::json::object();
  const nlohmann::json& options = request.contains("options") ? request["options"] : no_options;
  // Dialogs answer when the user has chosen.
  auto answer_dialog = [resolve = reply.resolve, &paths](nlohmann::ordered_json chosen) {
    if (chosen.is_string()) chosen = paths.for_page(chosen.get<std::string>());
    if (chosen.is_array()) {
      for (auto& path : chosen) {
        if (path.is_string()) path = paths.for_page(path.get<std::string>());
      }
    }
    resolve(std::move(chosen));
  };

  if (kind == "invoke") {
    if (!request.contains("command") || !request["command"].is_string()) {
      reply.reject("malformed request: no command name");
      return;
    }
    nlohmann::json arguments = request.contains("args") ? request["args"] : no_options;
    if (arguments.is_object()) {
      for (auto& argument : arguments) {
        if (argument.is_string()) argument = paths.from_page(argument.get<std::string>());
      }
    }
    const std::string command = request["command"].get<std::string>();
    services.commands(command, arguments, [reply = std::move(reply), &paths](CommandAnswer answer) {
      if (!answer.ok()) {
        reply.reject(answer.error());
        return;
      }
      nlohmann::ordered_json value = std::move(answer).value();
      paths.translate_answer(value);
      reply.resolve(std::move(value));
    });
  } else if (kind == "announce") {
    if (!request.contains("text") || !request["text"].is_string()) {
      reply.reject("malformed request: no text");
      return;
    }
    if (services.announce) services.announce(request["text"].get<std::string>());
    reply.resolve(nullptr);
  } else if (kind == "version") {
    reply.resolve(services.version);
  } else if ((kind == "openDialog" || kind == "saveDialog") && !services.file_dialogs) {
    reply.reject("file dialogs are not allowed");
  } else if (kind == "openDialog") {
    services.open_dialog(options, answer_dialog);
  } else if (kind == "saveDialog") {
    services.save_dialog(options, answer_dialog);
  } else {
    reply.reject("not allowed: " + kind);
  }
}

void handle_page_request_text(const PageServices& services, PagePaths& paths, std::string_view text,
                              PageReply reply) {
  handle_page_request(services, paths, nlohmann::json::parse(text, nullptr, false), std::move(reply));
}

std::string page_json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tonquel
