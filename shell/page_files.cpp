/*
 * Builds and recognises page addresses and derives media types from file name endings, compared
 * case by case, so ".PNG" falls through to the general type.
 */
#include "shell/page_files.h"

namespace tonquel {

std::string page_address(std::string_view file) { return std::string(kPageOrigin) + "/" + std::string(file); }

bool is_page_address(std::string_view address) {
  // With "://" in the comparison, a longer scheme that merely starts alike does not pass.
  return address.starts_with(std::string(kPageScheme) + "://");
}

std::string page_media_type(std::string_view file) {
  if (file.ends_with(".html")) return "text/html";
  if (file.ends_with(".js")) return "text/javascript";
  if (file.ends_with(".css")) return "text/css";
  if (file.ends_with(".png")) return "image/png";
  if (file.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace tonquel
