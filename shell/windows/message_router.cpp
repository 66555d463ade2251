/*
 * Sorts the page's web messages and sends answers and events back as JSON text through one posting
 * function. receive checks the source first, then takes a message either as a drag stage, which
 * goes back as an event, or as a request, whose answer or error carries the request's id.
 */
#include "shell/windows/message_router.h"

#include "shell/drop_events.h"
#include "shell/page_files.h"
#include "shell/page_requests.h"

namespace tonquel {

// The slash ends the origin, so a longer host that merely begins with the same text does not
// match.
bool is_page_source(std::string_view source) { return source.starts_with(std::string(kPageOrigin) + "/"); }

MessageRouter::MessageRouter(const CommandTable& commands, PagePaths& paths, PostToPage post)
    : commands_(commands), paths_(paths), post_(std::move(post)) {}

void MessageRouter::receive(std::string_view source, std::string_view message_json, const std::vector<std::string>& files) {
  if (!is_page_source(source)) return;
  // Without exceptions, malformed text gives a discarded value, which is no object and so is
  // dropped below.
  const auto message = nlohmann::json::parse(message_json, nullptr, false);
  if (message.is_object() && message.contains("drop") && message["drop"].is_string()) {
    receive_drop(message["drop"].get<std::string>(), files);
    return;
  }
  // Without an unsigned id no answer could be matched to its request, so such a message is
  // dropped.
  if (!message.is_object() || !message.contains("id") || !message["id"].is_number_unsigned()) return;
  const auto id = message["id"].get<std::uint64_t>();
  const std::string request = message.contains("request") && message["request"].is_string()
                                  ? message["request"].get<std::string>()
                                  : std::string();
  handle_page_request_text(
      commands_, paths_, request,
      PageReply{[post = post_, id](nlohmann::ordered_json value) {
                  // The answer is JSON text inside JSON: a value of true for id 7 goes out as
                  // {"id":7,"answer":"true"}.
                  post(page_json_text({{"id", id}, {"answer", page_json_text(value)}}));
                },
                [post = post_, id](std::string error_text) {
                  post(page_json_text({{"id", id}, {"error", std::move(error_text)}}));
                }});
}

// The page sees no file's path before the drop, so the drag's start carries none.
void MessageRouter::receive_drop(const std::string& stage, const std::vector<std::string>& files) {
  if (stage == "enter") {
    emit("drag-enter", {{"paths", paths_for_page(paths_, files)}});
  } else if (stage == "leave") {
    emit("drag-leave", nlohmann::ordered_json::object());
  } else if (stage == "drop") {
    report_drop([this](std::string_view name, const nlohmann::ordered_json& payload) { emit(name, payload); }, paths_, files);
  }
}

void MessageRouter::emit(std::string_view name, const nlohmann::ordered_json& payload) {
  post_(page_json_text({{"event", std::string(name)}, {"payload", payload}}));
}

}  // namespace tonquel
