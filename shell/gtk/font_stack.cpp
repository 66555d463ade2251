/*
 * Handles CSS as plain text: one scan finds a custom property's value in a style sheet, another
 * splits a font-family list into entries, and a filter drops the named families that the caller's
 * predicate rejects. The filter runs the splitter first, then writes the survivors back as a list.
 * Nothing is kept between calls, and the public functions return copies, so no result points into
 * the caller's text.
 */
#include "shell/gtk/font_stack.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tonquel {
namespace {

// Entries must be in lower case, because parse_font_families compares them with a lowercased name.
constexpr std::array<std::string_view, 14> kGenericFamilies{
    "serif",    "sans-serif", "monospace",  "cursive",    "fantasy",     "system-ui",    "math",
    "emoji",    "fangsong",   "ui-serif",   "ui-sans-serif", "ui-monospace", "ui-rounded", "-webkit-system-font"};

std::string lowercase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of white space alone must stop here, since substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string quoted(const std::string& name) {
  std::string text = "\"";
  for (const char c : name) {
    // Escaping both characters lets the name come out unchanged when the list is parsed again.
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + "\"";
}

// Skips a comment or a quoted string starting at `at`; answers where scanning goes on.
std::size_t past_comment_or_string(std::string_view text, std::size_t at) {
  if (text.substr(at, 2) == "/*") {
    const auto end = text.find("*/", at + 2);
    // An unclosed comment swallows the rest of the text, as an unclosed string does below.
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  if (text[at] == '"' || text[at] == '\'') {
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // string.
      if (text[i] == '\\') ++i;
      else if (text[i] == quote) return i + 1;
    }
    return text.size();
  }
  return at;
}

}  // namespace

std::vector<FontFamily> parse_font_families(std::string_view list) {
  std::vector<FontFamily> families;
  std::string name;
  bool quoted_name = false;
  auto finish = [&] {
    const std::string_view entry = trimmed(name);
    // Empty entries vanish: "a,,b" gives two families.
    if (!entry.empty()) {
      const std::string lower = lowercase(entry);
      // Quotes turn a keyword into an ordinary name, so "serif" in quotes is looked up like any
      // other family.
      const bool generic = !quoted_name && std::find(kGenericFamilies.begin(), kGenericFamilies.end(), lower) !=
                                               kGenericFamilies.end();
      families.push_back({std::string(entry), generic});
    }
    name.clear();
    quoted_name = false;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '"' || c == '\'') {
      quoted_name = true;
      // Commas in quotes belong to the name. The loop stops on the closing quote, which the outer
      // loop then steps over.
      for (++i; i < list.size() && list[i] != c; ++i) {
        if (list[i] == '\\' && i + 1 < list.size()) ++i;
        name += list[i];
      }
    } else if (c == ',') {
      finish();
    } else if (std::isspace(static_cast<unsigned char>(c)) && !name.empty() && name.back() == ' ') {
      continue;  // an unquoted name's runs of white space count as one space
    } else {
      name += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    }
  }
  // The last entry has no comma after it to finish it.
  finish();
  return families;
}

// With only Noto Sans installed, the list Inter, "Noto Sans", sans-serif becomes "Noto Sans",
// sans-serif. Generic keywords are kept without asking the predicate.
std::optional<std::string> installed_font_families(std::string_view list,
                                                   const std::function<bool(const std::string&)>& installed) {
  std::string kept;
  bool lacks_one = false;
  for (const auto& family : parse_font_families(list)) {
    if (!family.generic && !installed(family.name)) {
      lacks_one = true;
      continue;
    }
    if (!kept.empty()) kept += ", ";
    kept += family.generic ? family.name : quoted(family.name);
  }
  if (!lacks_one) return std::nullopt;
  // This is empty when each entry was a missing named family, so callers must check for that as
  // well as for nullopt.
  return kept;
}

std::optional<std::string> custom_property_value(std::string_view style_sheet, std::string_view property) {
  // An empty name would match everywhere without the scan moving on.
  if (property.empty()) return std::nullopt;
  for (std::size_t at = 0; at < style_sheet.size();) {
    if (const auto next = past_comment_or_string(style_sheet, at); next != at) {
      at = next;
      continue;
    }
    const bool starts_name = at == 0 || std::string_view("{; \t\r\n").find(style_sheet[at - 1]) != std::string_view::npos;
    if (!starts_name || style_sheet.substr(at, property.size()) != property) {
      ++at;
      continue;
    }
    std::size_t colon = at + property.size();
    while (colon < style_sheet.size() && std::isspace(static_cast<unsigned char>(style_sheet[colon]))) ++colon;
    // A longer name fails here: looking for --font in "--font-size: 2px" meets "-" instead of a
    // colon, and the scan goes on from there.
    if (colon >= style_sheet.size() || style_sheet[colon] != ':') {
      at = colon;
      continue;
    }
    std::size_t end = colon + 1;
    while (end < style_sheet.size() && style_sheet[end] != ';' && style_sheet[end] != '}') {
      // A semicolon or brace inside a string or comment does not end the value.
      const auto next = past_comment_or_string(style_sheet, end);
      end = next != end ? next : end + 1;
    }
    return std::string(trimmed(style_sheet.substr(colon + 1, end - colon - 1)));
  }
  return std::nullopt;
}

}  // namespace tonquel
