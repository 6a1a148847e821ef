#pragma once
// Who the program is: one place for the names and the version.

#include <string_view>

namespace korvane {

inline constexpr std::string_view PRODUCT_NAME = "korvane";
inline constexpr std::string_view APP_VERSION = "0.1.45";
inline constexpr std::string_view APP_IDENTIFIER = "com.korvane.desktop";
inline constexpr std::string_view PACKAGE_NAME = "korvane-desktop";
inline constexpr std::string_view PACKAGE_DESCRIPTION =
    "Das Desktop-Programm haelt den lokalen korvane-Connector am Laufen.";

}  // namespace korvane
