// File names are bytes; the page knows them as text. For any set of names: every text is valid
// UTF-8, no two names share a text, each text leads back to its very name, and an answer that
// names a path names it by its text. Input: the names, each ended by a NUL byte (which no name
// holds), given out in this order.

#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/text/utf8_text.h"
#include "fuzz_input.h"
#include "shell/page_paths.h"

using tonquel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view names = tonquel::fuzz::as_text(data, size);
  tonquel::PagePaths paths;
  std::map<std::string, std::string> text_of;
  std::map<std::string, std::string> path_of;
  while (!names.empty()) {
    const auto end = std::min(names.find('\0'), names.size());
    const std::string path(names.substr(0, end));
    names.remove_prefix(std::min(end + 1, names.size()));
    const std::string text = paths.for_page(path);
    require(tonquel::to_valid_utf8(text) == text);
    if (const auto known = text_of.find(path); known != text_of.end()) require(known->second == text);
    if (const auto taken = path_of.find(text); taken != path_of.end()) require(taken->second == path);
    text_of.emplace(path, text);
    path_of.emplace(text, path);
  }
  for (const auto& [path, text] : text_of) {
    require(paths.from_page(text) == path);
    nlohmann::ordered_json answer{{"path", path}};
    paths.translate_answer(answer);
    require(answer["path"] == text);
  }
  return 0;
}
