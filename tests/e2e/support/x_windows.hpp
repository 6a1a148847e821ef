#pragma once
// The top-level windows of the X display, as a window manager sees them. Kept apart from the
// test headers: Xlib's macros clash with GoogleTest's names.

#include <cstddef>
#include <optional>
#include <string>

namespace korvane::testing {

// How many windows with the title and width are on the screen (mapped).
std::size_t shown_window_count(const std::string& title, int width);
// Sends the one such window the window manager's close request (WM_DELETE_WINDOW); a text
// when there is none or more than one.
std::optional<std::string> ask_to_close(const std::string& title, int width);
// How many icons the system tray (trayer) holds; none when there is no tray on the screen.
std::optional<std::size_t> tray_icon_count();
// Asks for every icon in the system tray to be `size` pixels square, as a panel does when its
// height changes; false when there is no tray on the screen.
bool resize_tray_icons(int size);

}  // namespace korvane::testing
