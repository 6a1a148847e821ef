#pragma once
// The tray's image: icons/tray.png (made by tools/make-icons.mjs), compiled in.

#include <cstdint>
#include <span>

namespace korvane {

extern const std::span<const std::uint8_t> TRAY_ICON_PNG;

}  // namespace korvane
