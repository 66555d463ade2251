/*
 * Turns a request's address into a status, headers and a body, choosing by prefix between the
 * embedded page files and the granted local files. The query and fragment are cut off first, so
 * both branches see a bare path. A page file travels as text in the body, while a local file
 * leaves only as a path, offset and length.
 */
#include "shell/windows/scheme_answer.h"

#include "shell/page_files.h"

namespace tonquel {
namespace {

// "a.html?v=2#top" becomes "a.html"; with neither mark, npos keeps the whole address.
std::string_view without_query(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

SchemeAnswer page_file_answer(const SchemeSources& sources, std::string_view file) {
  // The page's root address leaves no name, which means the entry page.
  if (file.empty()) file = sources.entry_page;
  // Starts as the 404 so that both outcomes carry the policy header.
  SchemeAnswer answer{404, "Not Found", {{"Content-Security-Policy", sources.content_security_policy}}, {}};
  const auto contents = sources.page_file(file);
  if (!contents) {
    answer.headers.emplace_back("Content-Type", "text/plain");
    return answer;
  }
  answer.status = 200;
  answer.reason = "OK";
  answer.headers.emplace_back("Content-Type", page_media_type(file));
  answer.body = *contents;
  return answer;
}

SchemeAnswer local_file_answer(const SchemeSources& sources, std::string_view escaped_path,
                               std::optional<std::string_view> range_header) {
  const LocalFileAnswer file = answer_local_file(sources.local_files, escaped_path, range_header);
  SchemeAnswer refused{403, "Forbidden", {{"Cache-Control", "no-store"}}, {}};
  // An empty path is the sign of refusal, whatever the status says.
  if (file.file.empty()) return refused;
  SchemeAnswer answer{static_cast<int>(file.status),
                      file.status == 416   ? "Range Not Satisfiable"
                      : file.status == 206 ? "Partial Content"
                                           : "OK",
                      {{"Cache-Control", "no-store"},
                       {"Content-Type", file.content_type},
                       {"Accept-Ranges", "bytes"},
                       {"Content-Length", std::to_string(file.length)}},
                      {},
                      FileSpan{file.file, file.offset, file.length}};
  if (!file.content_range.empty()) answer.headers.emplace_back("Content-Range", file.content_range);
  return answer;
}

}  // namespace

SchemeAnswer answer_scheme_request(const SchemeSources& sources, std::string_view address,
                                   std::optional<std::string_view> range_header) {
  address = without_query(address);
  const std::string page_root = std::string(kPageOrigin) + "/";
  if (address.starts_with(page_root)) return page_file_answer(sources, address.substr(page_root.size()));
  if (address.starts_with(kLocalFileBase)) {
    return local_file_answer(sources, address.substr(kLocalFileBase.size()), range_header);
  }
  return SchemeAnswer{403, "Forbidden", {}, {}};
}

}  // namespace tonquel
