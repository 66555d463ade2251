/*
 * Turns a percent-encoded address and an optional range header into a status, a media type and a
 * span of a file, without reading the file's contents. The address is decoded, taken back to its
 * real bytes and resolved in the scope, and failing any of these steps gives the same plain 403.
 * The media type, the size and the range are looked at only after that, in this order.
 */
#include "shell/local_file_answer.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "base/utf8_path.h"
#include "shell/byte_range.h"

namespace tonquel {
namespace {

// Media types the page's audio element accepts; nothing else is served.
std::optional<std::string> audio_media_type(const std::filesystem::path& file) {
  std::string extension = utf8_from_path(file.extension());
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // bytes outside ASCII can have as plain char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp3") return "audio/mpeg";
  if (extension == ".m4a") return "audio/mp4";
  if (extension == ".flac") return "audio/flac";
  if (extension == ".wav") return "audio/wav";
  return std::nullopt;
}

// Decoding comes before the lookup in `paths`, whose texts are unescaped. A relative path is
// refused, as its meaning would depend on the working folder.
std::optional<std::filesystem::path> unescaped_path(std::string_view escaped_path, const PagePaths& paths) {
  auto text = percent_decoded(escaped_path);
  if (!text) return std::nullopt;
  auto path = path_from_utf8(paths.from_page(*text));
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // An escape needs two characters after its sign: "%4" stops here, as 0 + 2 >= 2, while "%41"
    // has 2 < 3 and becomes the byte 0x41, an "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]);
    const int low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

LocalFileAnswer answer_local_file(const LocalFiles& files, std::string_view escaped_path,
                                  std::optional<std::string_view> range_header) {
  LocalFileAnswer refused;
  auto requested = unescaped_path(escaped_path, files.paths);
  if (!requested) return refused;
  auto file = files.scope.resolve(*requested);
  if (!file) return refused;
  auto media_type = audio_media_type(file->granted_as);
  if (!media_type) return refused;
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(file->canonical, error);
  if (error) return refused;

  LocalFileAnswer answer;
  answer.content_type = *media_type;
  answer.file = file->canonical;
  const auto range = parse_range_header(range_header, size);
  switch (range.kind) {
    case RangeRequest::Kind::whole:
      answer.status = 200;
      answer.length = size;
      break;
    case RangeRequest::Kind::part:
      answer.status = 206;
      answer.content_range =
          "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
      answer.offset = range.first;
      // Both ends are inclusive: first 100 and last 199 make 100 bytes, hence the + 1.
      answer.length = range.last - range.first + 1;
      break;
    case RangeRequest::Kind::unsatisfiable:
      answer.status = 416;
      answer.content_range = "bytes */" + std::to_string(size);
      break;
  }
  return answer;
}

}  // namespace tonquel
