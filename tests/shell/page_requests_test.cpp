/*
 * Sends request texts through handle_page_request_text as the page would and checks the one answer
 * each gets. Every test first registers the shell's requests on the fixture's table, because the
 * options passed there decide what is allowed, and then calls ask(), which turns the reply
 * callbacks into a Reply. The table and the paths live as long as the test, so a later request can
 * build on an earlier one: the second test relies on this to send a chosen path out and back.
 */
#include "shell/page_requests.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tonquel {
namespace {

using nlohmann::json;

// One request's answer: the value it resolved with, or the text it was rejected with.
struct Reply {
  // A request that resolves with null still fills value, with a JSON null inside, so an empty
  // value means that nothing resolved.
  std::optional<nlohmann::ordered_json> value;
  std::optional<std::string> error;
};

class PageRequestsTest : public testing::Test {
 protected:
  // Asks and waits for the one answer; every request here answers on the calling thread.
  Reply ask(const std::string& request_text) {
    // The callbacks hold references to these locals, so a request that answered after ask()
    // returned would write to variables that are gone.
    Reply reply;
    int answers = 0;
    handle_page_request_text(table_, paths_, request_text,
                             PageReply{[&](nlohmann::ordered_json value) {
                                         ++answers;
                                         reply.value = std::move(value);
                                       },
                                       [&](std::string error) {
                                         ++answers;
                                         reply.error = std::move(error);
                                       }});
    EXPECT_EQ(answers, 1) << request_text;
    return reply;
  }

  // Declared before table_, which is built from it, and so destroyed after it.
  WorkerPool workers_{1};
  CommandTable table_{workers_};
  PagePaths paths_;
  std::vector<std::string> announced_;
};

TEST_F(PageRequestsTest, TheShellsRequestsAndMalformedOnesAnswerWithThePagesTexts) {
  register_shell_requests(table_, paths_,
                          ShellRequests{.version = "1.0.0",
                                        .announce = [this](const std::string& text) { announced_.push_back(text); }});
  struct Case {
    std::string request;
    // With nullopt the request must be rejected with error; json(nullptr) instead expects it to
    // resolve with null.
    std::optional<json> value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not json", std::nullopt, "malformed request"},
      {R"(["version"])", std::nullopt, "malformed request"},
      {R"({"kind": 1})", std::nullopt, "malformed request"},
      {R"({"kind": "invoke"})", std::nullopt, "malformed request: no command name"},
      {R"({"kind": "invoke", "command": "format_disk"})", std::nullopt, "unknown command format_disk"},
      {R"({"kind": "invoke", "command": "version"})", std::nullopt, "unknown command version"},
      {R"({"kind": "readFile"})", std::nullopt, "not allowed: readFile"},
      {R"({"kind": "version"})", json("1.0.0"), ""},
      {R"({"kind": "announce"})", std::nullopt, "malformed request: no text"},
      {R"({"kind": "announce", "text": 5})", std::nullopt, "malformed request: no text"},
      {R"({"kind": "announce", "text": "Fertig"})", json(nullptr), ""},
      {R"({"kind": "openDialog", "options": {}})", std::nullopt, "file dialogs are not allowed"},
      {R"({"kind": "saveDialog"})", std::nullopt, "file dialogs are not allowed"},
  };
  for (const auto& c : cases) {
    const Reply reply = ask(c.request);
    if (c.value) {
      ASSERT_TRUE(reply.value) << c.request << ": " << reply.error.value_or("");
      // The reply keeps its keys in order and the expectation does not, so it is converted to
      // compare like with like.
      EXPECT_EQ(json(*reply.value), *c.value) << c.request;
    } else {
      // An empty error differs from every string, so a request that wrongly resolved fails here
      // too.
      EXPECT_EQ(reply.error, c.error) << c.request;
    }
  }
  EXPECT_EQ(announced_, std::vector<std::string>{"Fertig"});
}

// A path whose name is not UTF-8 goes to the page as readable text and comes back whole in a
// command's arguments, and the command's answer names it as the page knows it.
TEST_F(PageRequestsTest, ChosenPathsReachThePageAsTextAndCommandsGetTheirRealBytes) {
  // In UTF-8 the byte e9 opens a three-byte sequence, but a full stop follows, so the name is
  // invalid there.
  const std::string song = "/music/Caf\xe9.mp3";
  json shown_options;
  register_shell_requests(table_, paths_,
                          ShellRequests{.file_dialogs = true,
                                        .open_dialog = [&](const json& options, DialogDone done) {
                                          shown_options = options;
                                          done(nlohmann::ordered_json::array({song}));
                                        },
                                        .save_dialog = [&](const json&, DialogDone done) { done(nullptr); }});
  std::string received;
  // The handler answers with the real bytes it received; turning them back into the page's text
  // happens after it.
  table_.add({.name = "inspect_file", .arguments = {{"path"}}, .handler = [&](const json& arguments, AnswerSink answer) {
                received = string_argument(arguments, "path");
                answer(CommandAnswer::success({{"path", received}}));
              }});

  const Reply chosen = ask(R"({"kind": "openDialog", "options": {"multiple": true}})");
  ASSERT_TRUE(chosen.value) << chosen.error.value_or("");
  EXPECT_EQ(shown_options, (json{{"multiple", true}}));
  const std::string text = (*chosen.value)[0].get<std::string>();
  EXPECT_EQ(text, "/music/Caf\xef\xbf\xbd.mp3");

  // dump() throws on strings that are not UTF-8, so the request can carry text but not song. The
  // replacement character no longer tells which byte it stood for, so this depends on the
  // openDialog request before it.
  const Reply inspected = ask(json{{"kind", "invoke"}, {"command", "inspect_file"}, {"args", {{"path", text}}}}.dump());
  EXPECT_EQ(received, song);
  ASSERT_TRUE(inspected.value) << inspected.error.value_or("");
  EXPECT_EQ((*inspected.value)["path"], text);
  EXPECT_TRUE(ask(R"({"kind": "saveDialog"})").value->is_null()) << "a cancelled dialog answers null";
}

}  // namespace
}  // namespace tonquel
