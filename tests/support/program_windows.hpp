#pragma once
// A running korvane-desktop.exe (or its setup) as the tests under Wine see it from outside: its
// windows by class and process, its message boxes, its tray icon in the notification area, its
// tray menu chosen with the keys, and the processes of an executable's name.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvane::testing {

// The top-level windows of class `name` that process `process` made.
std::vector<HWND> windows_of(std::uint32_t process, const wchar_t* name);

// The processes that have a top-level window of class `name`.
std::vector<std::uint32_t> processes_with_windows(const wchar_t* name);

// The one window of that class, once the process has made it (a failure of the test if it
// never does).
HWND window_of(std::uint32_t process, const wchar_t* name);

// The process's message box, once it is made whole, and its text (a failure of the test if it
// never shows one). Other dialogs of the process, which have no box text, are passed over.
std::pair<HWND, std::string> message_box_of(std::uint32_t process);

// Whether the notification area holds the tray window's icon.
bool icon_shown(HWND tray);

// The process's tray window once its icon is shown; nullptr (and a failure of the test) if not.
HWND tray_icon_of(std::uint32_t process);

// Opens the tray's menu as a left click on the icon does and chooses, with the keys, the entry
// `from_bottom` places up from its end (1: the last one, Quit).
void choose_from_tray_menu(HWND tray, std::uint32_t process, int from_bottom);

// The running processes whose executable is `name`.
std::vector<std::uint32_t> processes_named(const std::wstring& name);

}  // namespace korvane::testing
