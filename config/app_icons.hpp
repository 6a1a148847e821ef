#pragma once
// The program's icons, compiled in from icons/ (made by tools/make-icons.mjs): the Windows icon
// file, whose first image is the default window icon, and the 128 x 128 picture that the
// desktop entries name.

#include <cstdint>
#include <span>

namespace korvane {

extern const std::span<const std::uint8_t> APP_ICON_ICO;
extern const std::span<const std::uint8_t> DESKTOP_ICON_PNG;

}  // namespace korvane
