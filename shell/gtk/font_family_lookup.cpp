/*
 * Asks fontconfig for the best match to a family and decides whether it is that family or merely a
 * fallback.
 */
#include "shell/gtk/font_family_lookup.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <memory>

namespace tonquel {
namespace {

struct PatternRelease {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

}  // namespace

bool font_family_installed(const std::string& family) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  // Receives the first family after the substitution rules ran, which may differ from the name
  // asked for; the pattern owns the string.
  FcChar8* configured = nullptr;
  if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &configured) != FcResultMatch) return false;

  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return false;
  FcValue value;
  FcValueBinding binding;
  // A match can carry several family names. FcFontMatch picks a near font even for an absent
  // family, so only a strong binding or an equal name, ignoring case, counts.
  for (int i = 0; FcPatternGetWithBinding(match.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    if (value.type != FcTypeString) continue;
    if (binding == FcValueBindingStrong ||
        strcasecmp(reinterpret_cast<const char*>(value.u.s), reinterpret_cast<const char*>(configured)) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace tonquel
