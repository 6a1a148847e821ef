#pragma once
// The script window `app` runs at the start of every document: it tells the web application
// that it runs in the desktop program, the computer's name and the paired box, and, when the
// connector had handed over, how to reach the connector on this machine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/handoff.hpp"

namespace korvane {

inline constexpr std::string_view DEVICE_NAME_FALLBACK = "This computer";
inline constexpr std::string_view HOSTNAME_FILE = "/etc/hostname";

// The first of COMPUTERNAME, HOSTNAME and the file's content that is not empty once trimmed,
// trimmed; DEVICE_NAME_FALLBACK when all three are empty, unset, unreadable or not UTF-8.
std::string device_name(const std::filesystem::path& hostname_file = HOSTNAME_FILE);

// "box-" and eight digits or lower-case letters a to f: the only ids put into a cookie as
// they are.
bool has_box_id_form(std::string_view box_id);

// The globals and the two cookies, in one line.
std::string app_init_script(std::string_view device_name, const std::optional<std::string>& box_id);

// window.__KORVANE_LOCAL = {"url":..,"jwt":..,"boxId":..}; the unlock ticket stays out.
std::string local_handoff_script(const LocalHandoff& handoff);

// The window's one script: app_init_script, and with a hand-off a line feed and
// local_handoff_script.
std::string window_init_script(std::string_view device_name,
                               const std::optional<std::string>& box_id,
                               const std::optional<LocalHandoff>& handoff);

}  // namespace korvane
