#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/local_file_bytes.h"

namespace tonquel {

inline constexpr const char* kAssetScheme = "asset";

// Serves the files of the scope at "asset://localhost/" followed by the percent-encoded
// absolute path, with byte ranges. WebKitGTK's player cannot load from a custom scheme, so
// the page plays through the loopback server; this scheme is the one the policy names and is
// there for loads that can use it (fetch, images).
void register_asset_scheme(WebKitWebContext* context, const LocalFiles& files);

}  // namespace tonquel
