/*
 * Keeps two maps in step under one lock, from path to page text and back. for_page enters a pair
 * in both, while the other two methods just look things up, so a text or path never given out
 * passes through unchanged.
 */
#include "shell/page_paths.h"

#include "engine/text/utf8_text.h"

namespace tonquel {
namespace {

constexpr std::string_view kWordJoiner = "\u2060";

}  // namespace

std::string PagePaths::for_page(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (const auto known = text_of_path_.find(path); known != text_of_path_.end()) return known->second;
  std::string text = to_valid_utf8(path);
  // Bytes "a\xFF" and "a\xFE" both read as "a" and U+FFFD: the first keeps that text, the second
  // gets one word joiner, and a third such path would get two.
  for (auto claimed = path_of_text_.find(text); claimed != path_of_text_.end() && claimed->second != path;
       claimed = path_of_text_.find(text)) {
    text += kWordJoiner;
  }
  // Valid names are noted too, so that no later path can take their text.
  path_of_text_.emplace(text, path);
  text_of_path_.emplace(path, text);
  return text;
}

std::string PagePaths::from_page(const std::string& text) const {
  std::lock_guard lock(mutex_);
  const auto known = path_of_text_.find(text);
  return known != path_of_text_.end() ? known->second : text;
}

void PagePaths::translate_answer(nlohmann::ordered_json& record) const {
  if (!record.is_object()) return;
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : record.items()) {
    // Only the record's own members are looked at; strings inside nested lists or objects stay as
    // they are.
    if (!value.is_string()) continue;
    const auto known = text_of_path_.find(value.get_ref<const std::string&>());
    if (known != text_of_path_.end()) value = known->second;
  }
}

}  // namespace tonquel
