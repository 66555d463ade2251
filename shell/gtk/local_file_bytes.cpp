#include "shell/gtk/local_file_bytes.h"

namespace tonquel {

LocalFileBytes local_file_bytes(const LocalFiles& files, std::string_view escaped_path,
                                std::optional<std::string_view> range_header) {
  const LocalFileAnswer answer = answer_local_file(files, escaped_path, range_header);
  LocalFileBytes refused;
  if (answer.file.empty()) return refused;
  // Mapping rather than reading keeps memory low: the player asks for "the rest of the file"
  // again and again, and only the pages that are sent get loaded.
  GMappedFile* mapped = g_mapped_file_new(answer.file.c_str(), FALSE, nullptr);
  if (mapped == nullptr) return refused;
  BytesHandle contents(g_mapped_file_get_bytes(mapped));
  g_mapped_file_unref(mapped);
  // The file may have changed since its size was taken.
  if (g_bytes_get_size(contents.get()) < answer.offset + answer.length) return refused;

  LocalFileBytes bytes{answer.status, answer.content_type, answer.content_range, nullptr};
  bytes.body.reset(answer.status == 200 ? contents.release()
                                        : g_bytes_new_from_bytes(contents.get(), answer.offset, answer.length));
  return bytes;
}

}  // namespace tonquel
