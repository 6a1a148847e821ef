#pragma once
// The per-user folders of the XDG base-directory rules, and desktop-entry text, for the files
// through which the desktop starts the program at login and hands it links.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace korvane {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
Result<std::filesystem::path> xdg_config_home();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
Result<std::filesystem::path> xdg_data_home();

// The executable as one quoted argument of a desktop entry's Exec key.
std::string desktop_exec_argument(const std::filesystem::path& executable);

// The Icon line of a desktop entry for the program's 128 x 128 PNG icon: the icon is put into
// the user's icon theme ($XDG_DATA_HOME/icons/hicolor/128x128/apps/NAME.png), where the desktop
// finds it by name, and the line names it ("Icon=NAME\n"). Without an icon there is no line.
Result<std::string> desktop_icon_line(std::string_view name, std::span<const std::uint8_t> png);

}  // namespace korvane
