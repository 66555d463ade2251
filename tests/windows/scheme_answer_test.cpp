/*
 * Asks for page files and local audio by address and checks status, headers and body. A request
 * goes through answer() to the sources, which look page names up in a map and local files in the
 * granted scope. A local file comes back as a span of the file rather than as text, so body()
 * reads it through a stream before comparing. The fixture makes a real folder for every test and
 * removes it afterwards.
 */
#include "shell/windows/scheme_answer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <shlobj.h>

#include "base/utf8_path.h"
#include "shell/windows/file_span_stream.h"

namespace tonquel {
namespace {

namespace fs = std::filesystem;

// The answer's body as the webview reads it: the text, or the local file's span read through
// its stream in small pieces.
std::string body(const SchemeAnswer& answer) {
  if (!answer.file_span) return answer.body;
  // The stream comes with a reference that belongs to this function, hence the Release after the
  // last read.
  IStream* stream = open_file_span_stream(answer.file_span->file, answer.file_span->offset, answer.file_span->length);
  if (stream == nullptr) return "(no stream)";
  std::string bytes;
  char piece[3];
  // A short read may return S_FALSE, which SUCCEEDED accepts, so the count has to end the loop.
  // Ten bytes arrive as 3, 3, 3 and 1.
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(piece, sizeof piece, &read)) && read > 0) bytes.append(piece, read);
  stream->Release();
  return bytes;
}

std::string header(const SchemeAnswer& answer, const std::string& name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  // A text no expected header uses, so a missing header can be told from an empty one.
  return "(none)";
}

class SchemeAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / fs::path(u8"scheme answers ♪");
    fs::create_directories(folder_);
    song_ = folder_ / fs::path(u8"Grüße.mp3");
    // The unnamed stream closes at the end of the statement, so the ten bytes are in the file
    // before a test opens it. Each digit equals its own offset, which makes ranges easy to check.
    std::ofstream(song_, std::ios::binary) << "0123456789";
    std::ofstream(folder_ / "notes.txt") << "secret";
    scope_.grant(song_);
    // Granted on purpose: the refusal of this file must then come from its type and not from a
    // lacking grant.
    scope_.grant(folder_ / "notes.txt");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The local file's address the page interface makes for a path: each byte outside the
  // unreserved ones percent-encoded.
  static std::string file_address(const fs::path& file) {
    std::string address(kLocalFileBase);
    // Unsigned bytes keep isalnum within its allowed range and make %02X print two digits: "ü" is
    // C3 BC in UTF-8 and becomes "%C3%BC".
    for (unsigned char c : utf8_from_path(file)) {
      if (std::isalnum(c) || std::strchr("-_.~", c) != nullptr) {
        address += static_cast<char>(c);
      } else {
        // Room for the percent sign, two hex digits and the closing NUL.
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

  fs::path folder_;
  fs::path song_;
  LocalFileScope scope_;
  PagePaths paths_;
  // The transparent comparison lets find take a string_view without building a string. The sources
  // hand out views into these values, so the map must stay unchanged while an answer is in use.
  std::map<std::string, std::string, std::less<>> page_{{"index.html", "<html>"}, {"app.js", "go()"}};
  SchemeSources sources_{[this](std::string_view name) -> std::optional<std::string_view> {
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
  // The query is left out of the lookup, an empty path means the index file, and "x/../app.js" is
  // not resolved to the existing app.js. The 404 answers carry the policy as well.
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
    EXPECT_EQ(header(got, "Content-Security-Policy"), "default-src 'self'") << c.address;
    EXPECT_EQ(got.body, c.body) << c.address;
  }
  // A foreign scheme or host is refused with 403, even though index.html exists among the page
  // files.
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
  // Both ends of a range count, so 2-5 is four bytes. An open end stops at offset 9, and a start
  // at 10 is already past the last byte, which gives 416 with just the total size.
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
    EXPECT_EQ(header(got, "Content-Length"), std::to_string(c.body.size())) << range;
    EXPECT_EQ(header(got, "Content-Range"), c.content_range) << range;
    EXPECT_EQ(header(got, "Content-Type"), "audio/mpeg") << range;
    EXPECT_EQ(header(got, "Accept-Ranges"), "bytes") << range;
  }
}

// The runtime may ask a body's size and seek in it before reading.
TEST_F(SchemeAnswerTest, TheSpanStreamTellsItsSizeAndSeeksWithinTheSpan) {
  IStream* stream = open_file_span_stream(song_, 2, 5);  // "23456"
  ASSERT_NE(stream, nullptr);
  STATSTG stat{};
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  LARGE_INTEGER move{};
  ULARGE_INTEGER at{};
  // Positions count from the start of the span: 3 here is offset 5 in the file, which leaves "56".
  move.QuadPart = 3;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  char bytes[8] = {};
  ULONG read = 0;
  EXPECT_EQ(stream->Read(bytes, sizeof bytes, &read), S_FALSE);  // fewer than asked: the span ends
  EXPECT_EQ(std::string(bytes, read), "56");
  EXPECT_EQ(stream->Read(bytes, sizeof bytes, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
  // Five back from the end of a five-byte span is its start; one before the start must fail.
  move.QuadPart = -5;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 0u);
  move.QuadPart = -1;
  EXPECT_NE(stream->Seek(move, STREAM_SEEK_SET, &at), S_OK);
  stream->Release();
  EXPECT_EQ(open_file_span_stream(folder_ / "missing.mp3", 0, 1), nullptr);
}

TEST_F(SchemeAnswerTest, RefusesWhatWasNotGrantedAsAudio) {
  const fs::path other = folder_ / "other.mp3";
  std::ofstream(other) << "x";
  // In turn: granted but not audio, audio but not granted, a bare name instead of a full path, a
  // granted path with an encoded NUL added, and an escape that is not hex.
  for (const auto& address : {file_address(folder_ / "notes.txt"), file_address(other),
                              std::string(kLocalFileBase) + "song.mp3", file_address(song_) + "%00",
                              std::string(kLocalFileBase) + "%zz"}) {
    const auto got = answer(address);
    EXPECT_EQ(got.status, 403) << address;
    EXPECT_FALSE(got.file_span) << address;
    EXPECT_EQ(got.body, "") << address;
  }
}

}  // namespace
}  // namespace tonquel
