// The Windows shell's parts that need no webview: the scheme answers and their file streams,
// the message router, the dialogs' filters and the single instance.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <shlobj.h>

#include "base/utf8_path.h"
#include "shell/page_requests.h"
#include "shell/single_instance.h"
#include "shell/windows/dialog_filters.h"
#include "shell/windows/file_span_stream.h"
#include "shell/windows/message_router.h"
#include "shell/windows/scheme_answer.h"

namespace tonquel {
namespace {

namespace fs = std::filesystem;

// The answer's body as the webview reads it: the text, or the local file's span read through
// its stream in small pieces.
std::string body(const SchemeAnswer& answer) {
  // Page files carry their bytes in the answer itself; a span is set for local files, whose bytes
  // stay on disk until the stream is read.
  if (!answer.file_span) return answer.body;
  IStream* stream = open_file_span_stream(answer.file_span->file, answer.file_span->offset, answer.file_span->length);
  // A failed open gives a text that matches no expected body, so the test reports a mismatch
  // instead of reading through a null pointer.
  if (stream == nullptr) return "(no stream)";
  std::string bytes;
  // Smaller than the ten-byte song, so the stream has to keep its position from one read to the
  // next.
  char piece[3];
  // Reset by each Read. The loop needs it as well as the result, because S_FALSE at the end of the
  // span still counts as success.
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(piece, sizeof piece, &read)) && read > 0) bytes.append(piece, read);
  stream->Release();
  return bytes;
}

// Names are compared exactly, upper and lower case included, and the first match wins.
std::string header(const SchemeAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "(none)";
}

class SchemeAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blank and the note sign in the folder name, like the umlauts in the song's, send
    // non-trivial bytes through the encoding and back in every request for a local file.
    folder_ = fs::temp_directory_path() / fs::path(u8"scheme answers ♪");
    fs::create_directories(folder_);
    song_ = folder_ / fs::path(u8"Grüße.mp3");
    std::ofstream(song_, std::ios::binary) << "0123456789";
    // Has a grant like the song, so the refusal test can show that a grant alone is not enough.
    std::ofstream(folder_ / "notes.txt") << "secret";
    scope_.grant(song_);
    scope_.grant(folder_ / "notes.txt");
  }
  // Takes the files made by single tests along too, such as other.mp3.
  void TearDown() override { fs::remove_all(folder_); }

  // The local file's address the page interface makes for a path: each byte outside the
  // unreserved ones percent-encoded.
  static std::string file_address(const fs::path& file) {
    // The whole path is encoded, separators and the drive's colon included: "\" becomes "%5C", "/"
    // becomes "%2F" and ":" becomes "%3A".
    std::string address(kLocalFileBase);
    // With a signed char a byte above 127 would be negative, which isalnum does not allow and %02X
    // would print with more than two digits.
    for (unsigned char c : utf8_from_path(file)) {
      if (std::isalnum(c) || std::strchr("-_.~", c) != nullptr) {
        address += static_cast<char>(c);
      } else {
        // Holds exactly one escape such as "%C3" with its NUL; snprintf would cut off anything
        // longer.
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        address += escaped;
      }
    }
    return address;
  }

  SchemeAnswer answer(std::string_view address, std::optional<std::string_view> range = std::nullopt) {
    return answer_scheme_request(sources_, address, range);
  }

  // Members are built in this order, and the sources come last because they are made from the
  // scope and the paths and look names up in the page map.
  fs::path folder_;
  fs::path song_;
  LocalFileScope scope_;
  PagePaths paths_;
  std::map<std::string, std::string, std::less<>> page_{{"index.html", "<html>"}, {"app.js", "go()"}};
  SchemeSources sources_{[this](std::string_view name) -> std::optional<std::string_view> {
                           // A name that is not in the map gives nullopt, which the tests see as a
                           // 404; a found one is returned as a view of the map's own string, not
                           // of a temporary.
                           const auto found = page_.find(name);
                           if (found == page_.end()) return std::nullopt;
                           return std::string_view(found->second);
                         },
                         "index.html", "default-src 'self'", LocalFiles{scope_, paths_}};
};

TEST_F(SchemeAnswerTest, PageFilesCarryTheirTypeAndThePolicy) {
  struct Case {
    std::string address;
    int status;
    std::string type;
    std::string body;
  };
  // app.js is found despite "?v=1", and the bare host gives index.html. The path with ".." must
  // miss although app.js exists, since names are looked up as they are written.
  const Case cases[] = {
      {"tonquel://app/index.html", 200, "text/html", "<html>"},
      {"tonquel://app/app.js?v=1", 200, "text/javascript", "go()"},
      {"tonquel://app/", 200, "text/html", "<html>"},
      {"tonquel://app/missing.css", 404, "text/plain", ""},
      {"tonquel://app/x/../app.js", 404, "text/plain", ""},
  };
  for (const auto& c : cases) {
    const auto got = answer(c.address);
    EXPECT_EQ(got.status, c.status) << c.address;
    EXPECT_EQ(header(got, "Content-Type"), c.type) << c.address;
    // Checked for the 404 answers too, so an error page is under the same policy as the page.
    EXPECT_EQ(header(got, "Content-Security-Policy"), "default-src 'self'") << c.address;
    EXPECT_EQ(got.body, c.body) << c.address;
  }
  EXPECT_EQ(answer("https://example.com/index.html").status, 403);
  EXPECT_EQ(answer("tonquel://other/index.html").status, 403);
}

TEST_F(SchemeAnswerTest, GrantedAudioIsServedWithByteRangesAndLength) {
  const std::string address = file_address(song_);
  struct Case {
    std::optional<std::string_view> range;
    int status;
    std::string body;
    std::string content_range;
  };
  // Without a range the status is 200 and there is no Content-Range. "bytes=7-" runs to the last
  // byte, 9, giving three bytes; a start equal to the size of 10 cannot be met.
  const Case cases[] = {
      {std::nullopt, 200, "0123456789", "(none)"},
      {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    const auto got = answer(address, c.range);
    const std::string range(c.range.value_or("none"));
    EXPECT_EQ(got.status, c.status) << range;
    EXPECT_EQ(body(got), c.body) << range;
    // The length is that of the part sent, not of the file: 4 for bytes 2-5, and 0 for the 416
    // answer.
    EXPECT_EQ(header(got, "Content-Length"), std::to_string(c.body.size())) << range;
    EXPECT_EQ(header(got, "Content-Range"), c.content_range) << range;
    EXPECT_EQ(header(got, "Content-Type"), "audio/mpeg") << range;
    EXPECT_EQ(header(got, "Accept-Ranges"), "bytes") << range;
  }
}

// The runtime may ask a body's size and seek in it before reading.
TEST_F(SchemeAnswerTest, TheSpanStreamTellsItsSizeAndSeeksWithinTheSpan) {
  // Covers file offsets 2 to 6, so both ends of the span lie inside the file and reading past
  // either would show the wrong digits.
  IStream* stream = open_file_span_stream(song_, 2, 5);  // "23456"
  ASSERT_NE(stream, nullptr);
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  // The span's length, not the file's size of 10.
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  LARGE_INTEGER move{};
  ULARGE_INTEGER at{};
  // Three bytes into the span leaves two of its five, though eight are asked for below.
  move.QuadPart = 3;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  char bytes[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(bytes, sizeof bytes, &read), S_FALSE);  // fewer than asked: the span ends
  EXPECT_EQ(std::string(bytes, read), "56");
  // Reading at the end is no error: it gives S_FALSE again with a count of zero, which is what
  // ends the loop in body().
  EXPECT_EQ(stream->Read(bytes, sizeof bytes, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  // 5 - 5 = 0 is still inside the span, while the seek to -1 after it has to be refused.
  move.QuadPart = -5;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 0u);
  move.QuadPart = -1;
  EXPECT_NE(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  stream->Release();
  // A file that cannot be opened gives null at once rather than a stream whose reads fail.
  EXPECT_EQ(open_file_span_stream(folder_ / "missing.mp3", 0, 1), nullptr);
}

TEST_F(SchemeAnswerTest, RefusesWhatWasNotGrantedAsAudio) {
  const fs::path other = folder_ / "other.mp3";
  std::ofstream(other) << "x";
  // Each address breaks a different rule: file type, grant, full path, no NUL in the path, valid
  // hex digits. The answer is the same 403 without a body, so it does not tell the page which one
  // it was.
  for (const auto& address : {file_address(folder_ / "notes.txt"), file_address(other),
                              std::string(kLocalFileBase) + "song.mp3", file_address(song_) + "%00",
                              std::string(kLocalFileBase) + "%zz"}) {
    const auto got = answer(address);
    EXPECT_EQ(got.status, 403) << address;
    EXPECT_FALSE(got.file_span) << address;
    EXPECT_EQ(got.body, "") << address;
  }
}

// A page interface for the router: the shell's requests without dialogs, and a command double
// that answers "echo" with its arguments from another thread, as the engine's do.
class MessageRouterTest : public ::testing::Test {
 protected:
  MessageRouterTest() {
    // Just the version is filled in, so openDialog is a known request that gets an error, unlike
    // readFile, which is not allowed at all.
    register_shell_requests(table_, paths_, ShellRequests{.version = "1.0.0"});
    table_.add({.name = "echo", .handler = [this](const nlohmann::json& arguments, AnswerSink answer) {
                  commands_.emplace_back("echo");
                  // The answer is given from a second thread to exercise the sink's locking;
                  // joining it keeps the answer from arriving after the handler is done.
                  std::thread([arguments, answer = std::move(answer)] {
                    answer(CommandAnswer::success(nlohmann::ordered_json(arguments)));
                  }).join();
                }});
  }

  std::vector<nlohmann::json> posted() {
    // The sink can run on another thread, so the list is read under the same mutex that it writes
    // under.
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> messages;
    for (const auto& text : posted_) messages.push_back(nlohmann::json::parse(text));
    return messages;
  }

  WorkerPool workers_{1};
  CommandTable table_{workers_};
  PagePaths paths_;
  std::vector<std::string> commands_;
  std::mutex mutex_;
  std::vector<std::string> posted_;
  // Declared last and so destroyed first, while the table, the mutex and the list its sink uses
  // still exist.
  MessageRouter router_{table_, paths_, [this](std::string json) {
                          std::lock_guard lock(mutex_);
                          posted_.push_back(std::move(json));
                        }};
};

TEST_F(MessageRouterTest, RequestsFromThePageAreAnsweredByNumber) {
  const std::string page = "tonquel://app/index.html";
  // Two layers of JSON: the outer parse gives the request text, the inner one the path with a
  // single backslash, as expected below.
  router_.receive(page, R"({"id":1,"request":"{\"kind\":\"invoke\",\"command\":\"echo\",\"args\":{\"path\":\"C:\\\\Grüße.mp3\"}}"})");
  router_.receive(page, R"({"id":2,"request":"{\"kind\":\"invoke\",\"command\":\"format_disk\"}"})");
  router_.receive(page, R"({"id":3,"request":"{\"kind\":\"version\"}"})");
  router_.receive(page, R"({"id":4,"request":"{\"kind\":\"readFile\"}"})");
  // The outer message is valid and has its number, so even a request that cannot be parsed is
  // answered under id 5.
  router_.receive(page, R"({"id":5,"request":"not json"})");
  router_.receive(page, R"({"id":6,"request":"{\"kind\":\"openDialog\"}"})");

  const auto messages = posted();
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0]["id"], 1);
  EXPECT_EQ(nlohmann::json::parse(messages[0]["answer"].get<std::string>()), (nlohmann::json{{"path", "C:\\Grüße.mp3"}}));
  EXPECT_EQ(messages[1], (nlohmann::json{{"id", 2}, {"error", "unknown command format_disk"}}));
  // The quotes belong to the answer, which is the JSON text of a string and not the bare version.
  EXPECT_EQ(messages[2], (nlohmann::json{{"id", 3}, {"answer", "\"1.0.0\""}}));
  EXPECT_EQ(messages[3], (nlohmann::json{{"id", 4}, {"error", "not allowed: readFile"}}));
  EXPECT_EQ(messages[4], (nlohmann::json{{"id", 5}, {"error", "malformed request"}}));
  EXPECT_EQ(messages[5], (nlohmann::json{{"id", 6}, {"error", "file dialogs are not allowed"}}));
}

TEST_F(MessageRouterTest, MessagesFromOtherDocumentsAreDropped) {
  const std::string request = R"({"id":1,"request":"{\"kind\":\"invoke\",\"command\":\"echo\"}"})";
  // A foreign site, a longer host that starts with "app", the scheme for local files, a blank page
  // and no address at all: none gets even an error back.
  for (const auto* source : {"https://example.com/", "tonquel://app.example.com/index.html", "asset://localhost/x.mp3",
                             "about:blank", ""}) {
    router_.receive(source, request);
  }
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(posted().empty());
}

TEST_F(MessageRouterTest, EventsGoOutWithTheirPayload) {
  router_.emit("process-progress", {{"percent", 40}});
  // Events carry no id, since they answer no request; the page tells them apart by name.
  EXPECT_EQ(posted(), (std::vector<nlohmann::json>{{{"event", "process-progress"}, {"payload", {{"percent", 40}}}}}));
}

TEST(DialogFilters, BecomeWindowsPatternLists) {
  const auto filters = dialog_filters(nlohmann::json::parse(R"({"filters": [
      {"name": "Audio", "extensions": ["mp3", "m4a"]},
      {"name": "Kein Muster", "extensions": []},
      {"name": "Grüße", "extensions": ["flac", 7]},
      "broken"]})"));
  // "Kein Muster" would have an empty pattern list and "broken" is not an object, so both are left
  // out without failing the rest.
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, L"Audio");
  EXPECT_EQ(filters[0].patterns, L"*.mp3;*.m4a");
  EXPECT_EQ(filters[1].name, L"Gr\u00fc\u00dfe");
  EXPECT_EQ(filters[1].patterns, L"*.flac");
  // A request without a "filters" key is valid and gives an empty list.
  EXPECT_TRUE(dialog_filters(nlohmann::json::object()).empty());
}

TEST(SingleInstance, ALaterStartHandsItsFileToTheRunningOne) {
  // The process id keeps test runs going on at the same time from taking each other for the
  // running instance.
  const std::string id = "de.tonquel.TonquelAudio.test." + std::to_string(GetCurrentProcessId());
  std::vector<std::string> opened;
  int presented = 0;
  // The callbacks hold references to the list and the counter, which are declared earlier and so
  // outlive the instance.
  SingleInstance running(id, {[&](std::string path) { opened.push_back(std::move(path)); }, [&] { ++presented; }});
  ASSERT_EQ(running.claim(std::nullopt), Instance::first);

  // Its open callback must not run: the file belongs to the first instance, and a call here fails
  // the test.
  SingleInstance later(id, {[](std::string) { ADD_FAILURE() << "the later start opened a file"; }, [] {}});
  // No file is made under this name; the test follows just the path's text, with letters that must
  // survive the hand-over.
  const fs::path song = fs::temp_directory_path() / fs::path(u8"Grüße ♪.mp3");
  EXPECT_EQ(later.claim(utf8_from_path(song)), Instance::handed_over);
  // Read right after claim without waiting, so the first instance's callbacks must have run before
  // claim returns.
  EXPECT_EQ(opened, std::vector<std::string>{utf8_from_path(song)});
  EXPECT_EQ(presented, 1);

  SingleInstance bare(id, {[](std::string) {}, [] {}});
  // A start without a file still presents the running instance, which raises the count to 2, but
  // opens nothing, so the list stays at one.
  EXPECT_EQ(bare.claim(std::nullopt), Instance::handed_over);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(presented, 2);
}

}  // namespace
}  // namespace tonquel
