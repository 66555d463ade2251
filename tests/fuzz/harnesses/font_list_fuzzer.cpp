// The page's style sheet and its font-family list, read at every start: the reading always
// ends, and the list written back reads as the families that were kept, in their order.
// Input: a custom property's name, a line feed, the text read both as a style sheet and as a
// font-family list.

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "shell/gtk/font_stack.h"

using tonquel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [property, rest] = tonquel::fuzz::split_first_line(tonquel::fuzz::as_text(data, size));
  const std::string_view text = rest.value_or("");
  tonquel::custom_property_value(text, property);

  // Every other named family counts as missing; generic keywords always stay.
  std::vector<tonquel::FontFamily> kept;
  std::size_t named = 0;
  for (const auto& family : tonquel::parse_font_families(text)) {
    require(!family.name.empty());
    if (family.generic || named++ % 2 == 0) kept.push_back(family);
  }
  named = 0;
  const auto written =
      tonquel::installed_font_families(text, [&named](const std::string&) { return named++ % 2 == 0; });
  if (!written) return 0;
  const auto reread = tonquel::parse_font_families(*written);
  require(reread.size() == kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    require(reread[i].name == kept[i].name && reread[i].generic == kept[i].generic);
  }
  return 0;
}
