#pragma once
// The default window icon: icons/32x32.png (made by scripts/make-tray-icon.mjs), compiled in.

#include <cstdint>
#include <span>

namespace korvane {

extern const std::span<const std::uint8_t> DEFAULT_WINDOW_ICON_PNG;

}  // namespace korvane
