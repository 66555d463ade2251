/*
 * Feeds the router page messages as text and checks the JSON it posts back. A message goes from
 * receive through the command table to a handler, and the answer returns through the sink given to
 * the router, which adds it to a list that posted() parses. A message from another document must
 * reach neither the handler nor that list.
 */
#include "shell/windows/message_router.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/page_requests.h"

namespace tonquel {
namespace {

// A page interface for the router: the shell's requests without dialogs, and a command double
// that answers "echo" with its arguments from another thread, as the engine's do.
class MessageRouterTest : public ::testing::Test {
 protected:
  MessageRouterTest() {
    register_shell_requests(table_, paths_, ShellRequests{.version = "1.0.0"});
    // The join means the answer has been given by the time the handler returns, although another
    // thread gave it.
    table_.add({.name = "echo", .handler = [this](const nlohmann::json& arguments, AnswerSink answer) {
                  commands_.emplace_back("echo");
                  std::thread([arguments, answer = std::move(answer)] {
                    answer(CommandAnswer::success(nlohmann::ordered_json(arguments)));
                  }).join();
                }});
  }

  // Parsing the texts lets the tests compare JSON values, so the order of keys does not matter.
  std::vector<nlohmann::json> posted() {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> messages;
    for (const auto& text : posted_) messages.push_back(nlohmann::json::parse(text));
    return messages;
  }

  // The order of these members matters: the table takes the workers, and the router takes the
  // table, the paths and a sink that uses the mutex and the list.
  WorkerPool workers_{1};
  CommandTable table_{workers_};
  PagePaths paths_;
  std::vector<std::string> commands_;
  std::mutex mutex_;
  std::vector<std::string> posted_;
  MessageRouter router_{table_, paths_, [this](std::string json) {
                          std::lock_guard lock(mutex_);
                          posted_.push_back(std::move(json));
                        }};
};

TEST_F(MessageRouterTest, RequestsFromThePageAreAnsweredByNumber) {
  const std::string page = "tonquel://app/index.html";
  // The request is JSON text inside JSON, so the path is escaped twice: four backslashes become
  // two after the outer parse and one after the inner.
  router_.receive(page, R"({"id":1,"request":"{\"kind\":\"invoke\",\"command\":\"echo\",\"args\":{\"path\":\"C:\\\\Grüße.mp3\"}}"})");
  router_.receive(page, R"({"id":2,"request":"{\"kind\":\"invoke\",\"command\":\"format_disk\"}"})");
  router_.receive(page, R"({"id":3,"request":"{\"kind\":\"version\"}"})");
  router_.receive(page, R"({"id":4,"request":"{\"kind\":\"readFile\"}"})");
  router_.receive(page, R"({"id":5,"request":"not json"})");
  router_.receive(page, R"({"id":6,"request":"{\"kind\":\"openDialog\"}"})");

  const auto messages = posted();
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0]["id"], 1);
  // An answer is JSON text too and needs a second parse; the version below therefore keeps its
  // quotes.
  EXPECT_EQ(nlohmann::json::parse(messages[0]["answer"].get<std::string>()), (nlohmann::json{{"path", "C:\\Grüße.mp3"}}));
  EXPECT_EQ(messages[1], (nlohmann::json{{"id", 2}, {"error", "unknown command format_disk"}}));
  EXPECT_EQ(messages[2], (nlohmann::json{{"id", 3}, {"answer", "\"1.0.0\""}}));
  EXPECT_EQ(messages[3], (nlohmann::json{{"id", 4}, {"error", "not allowed: readFile"}}));
  EXPECT_EQ(messages[4], (nlohmann::json{{"id", 5}, {"error", "malformed request"}}));
  EXPECT_EQ(messages[5], (nlohmann::json{{"id", 6}, {"error", "file dialogs are not allowed"}}));
}

TEST_F(MessageRouterTest, MessagesFromOtherDocumentsAreDropped) {
  const std::string request = R"({"id":1,"request":"{\"kind\":\"invoke\",\"command\":\"echo\"}"})";
  // The second address begins with the page's own scheme and "app", so comparing a prefix without
  // the end of the host would let it in.
  for (const auto* source : {"https://example.com/", "tonquel://app.example.com/index.html", "asset://localhost/x.mp3",
                             "about:blank", ""}) {
    router_.receive(source, request);
  }
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(posted().empty());
}

TEST_F(MessageRouterTest, EventsGoOutWithTheirPayload) {
  router_.emit("process-progress", {{"percent", 40}});
  EXPECT_EQ(posted(), (std::vector<nlohmann::json>{{{"event", "process-progress"}, {"payload", {{"percent", 40}}}}}));
}

}  // namespace
}  // namespace tonquel
