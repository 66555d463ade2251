#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonquel {

// One entry of a CSS font-family list: a family name, or a generic keyword such as sans-serif.
struct FontFamily {
  std::string name;  // unquoted
  bool generic = false;
};

// The entries of a font-family list, in order; quoted and unquoted names alike.
std::vector<FontFamily> parse_font_families(std::string_view list);

// The list again, without the named families for which `installed` says no, or nothing when
// it lacks none. The first family the web view would find stays first, so the page looks the
// same; the engine merely does not search for families the system lacks, which it does again
// for every new font size and weight.
std::optional<std::string> installed_font_families(std::string_view list,
                                                   const std::function<bool(const std::string&)>& installed);

// The value of the first declaration of a custom property (such as --font) in a style sheet;
// nothing for an empty name.
std::optional<std::string> custom_property_value(std::string_view style_sheet, std::string_view property);

}  // namespace tonquel
