#pragma once

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace tonquel {

// File names are bytes, the page's texts are Unicode. A path that is not valid UTF-8 reaches
// the page as readable text with U+FFFD in place of each stray byte, and this table takes that
// text back to the real bytes when the page names the path again: in a command's arguments,
// in a local-file address. Texts are unique per path, so nothing is lost: should two paths
// read the same, the later one's text gets invisible word joiners appended until it is unique.
// Used from the main thread and from workers, hence the lock.
class PagePaths {
 public:
  // The text under which the page knows this path; valid UTF-8 as it is, when nothing else
  // claimed that text first.
  std::string for_page(const std::string& path);

  // The path the page means by this text: the real bytes of a path given out before, else
  // the text itself.
  std::string from_page(const std::string& text) const;

  // Each string member of the record that is a path given out before becomes its page text
  // again, so that an answer names a path exactly as the page knows it.
  void translate_answer(nlohmann::ordered_json& record) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> path_of_text_;  // guarded by mutex_
  std::map<std::string, std::string> text_of_path_;  // guarded by mutex_
};

}  // namespace tonquel
