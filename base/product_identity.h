#pragma once

#include <string_view>

namespace tonquel {

// Reverse-domain identifier that names every per-user folder of the program, and the name and
// version it shows.
inline constexpr std::string_view kApplicationId = "de.tonquel.TonquelAudio";
inline constexpr std::string_view kProductName = "Tonquel Audio";
inline constexpr std::string_view kVersion = "1.0.0";

}  // namespace tonquel
