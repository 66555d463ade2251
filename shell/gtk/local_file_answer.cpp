#include "shell/gtk/local_file_answer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shell/byte_range.h"

namespace tonquel {
namespace {

// Media types the page's audio element accepts; nothing else is served.
std::optional<std::string> audio_media_type(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp3") return "audio/mpeg";
  if (extension == ".m4a") return "audio/mp4";
  if (extension == ".flac") return "audio/flac";
  return std::nullopt;
}

std::optional<std::filesystem::path> unescaped_path(std::string_view escaped_path, const PagePaths& paths) {
  // A file name cannot hold a NUL, so an escaped one is a malformed request.
  GCharHandle path(g_uri_unescape_segment(escaped_path.data(), escaped_path.data() + escaped_path.size(), nullptr));
  if (!path || path.get()[0] != '/') return std::nullopt;
  return std::filesystem::path(paths.from_page(path.get()));
}

}  // namespace

LocalFileAnswer answer_local_file(const LocalFiles& files, std::string_view escaped_path,
                                  std::optional<std::string_view> range_header) {
  LocalFileAnswer refused;
  auto requested = unescaped_path(escaped_path, files.paths);
  if (!requested) return refused;
  auto file = files.scope.resolve(*requested);
  if (!file) return refused;
  auto media_type = audio_media_type(file->granted_as);
  if (!media_type) return refused;

  // Mapping rather than reading keeps memory low: the player asks for "the rest of the file"
  // again and again, and only the pages that are sent get loaded.
  GMappedFile* mapped = g_mapped_file_new(file->canonical.c_str(), FALSE, nullptr);
  if (mapped == nullptr) return refused;
  BytesHandle contents(g_mapped_file_get_bytes(mapped));
  g_mapped_file_unref(mapped);
  const std::uint64_t size = g_bytes_get_size(contents.get());

  LocalFileAnswer answer;
  answer.content_type = *media_type;
  const auto range = parse_range_header(range_header, size);
  switch (range.kind) {
    case RangeRequest::Kind::whole:
      answer.status = 200;
      answer.body = std::move(contents);
      break;
    case RangeRequest::Kind::part:
      answer.status = 206;
      answer.content_range =
          "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
      answer.body.reset(g_bytes_new_from_bytes(contents.get(), range.first, range.last - range.first + 1));
      break;
    case RangeRequest::Kind::unsatisfiable:
      answer.status = 416;
      answer.content_range = "bytes */" + std::to_string(size);
      answer.body.reset(g_bytes_new(nullptr, 0));
      break;
  }
  return answer;
}

}  // namespace tonquel
