#pragma once
// The program as the desktop knows it, for the entries through which the desktop starts it: at
// login, and for links of its URL schemes.

#include <cstdint>
#include <span>
#include <string>

namespace korvane {

struct DesktopApp {
    // The application identifier ("com.korvane.desktop"): names the entries the program owns.
    std::string identifier;
    // The name shown to the user.
    std::string name;
    // The 128 x 128 PNG icon, for desktops that take an entry's icon from a file of its own
    // (Linux); Windows shows the executable's own icon. Empty: the entries name no icon.
    std::span<const std::uint8_t> icon_png;
};

}  // namespace korvane
