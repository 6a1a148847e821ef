#include "support/program_windows.hpp"

// clang-format off
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/win32/notify_icon.hpp"
#include "support/eventually.hpp"
#include "support/windows_text.hpp"

namespace korvane::testing {

using framework::win32::NotifyIcon;

namespace {

// The top-level windows of class `name`, each with the process that made it.
std::vector<std::pair<HWND, std::uint32_t>> top_level_windows(const wchar_t* name) {
    struct Search {
        const wchar_t* name;
        std::vector<std::pair<HWND, std::uint32_t>> found;
    } search{name, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the callback's parameter carries a pointer
            auto& search = *reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring_view(name) == search.name) {
                search.found.emplace_back(window, owner);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

std::vector<HWND> windows_of(std::uint32_t process, const wchar_t* name) {
    std::vector<HWND> found;
    for (const auto& [window, owner] : top_level_windows(name)) {
        if (owner == process) {
            found.push_back(window);
        }
    }
    return found;
}

std::vector<std::uint32_t> processes_with_windows(const wchar_t* name) {
    std::vector<std::uint32_t> found;
    for (const auto& [window, owner] : top_level_windows(name)) {
        if (std::find(found.begin(), found.end(), owner) == found.end()) {
            found.push_back(owner);
        }
    }
    return found;
}

HWND window_of(std::uint32_t process, const wchar_t* name) {
    HWND found = nullptr;
    const bool made = eventually([&] {
        const auto windows = windows_of(process, name);
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
    });
    EXPECT_TRUE(made) << "no window of class " << utf8(name);
    return found;
}

namespace {

// A message box's text is its static control 0xFFFF. Empty while the box is still being made.
std::string box_text(HWND box) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
    return utf8(text);
}

}  // namespace

std::pair<HWND, std::string> message_box_of(std::uint32_t process) {
    std::pair<HWND, std::string> box{nullptr, {}};
    const bool shown = eventually([&] {
        for (HWND dialog : windows_of(process, L"#32770")) {
            if (GetDlgItem(dialog, IDOK) != nullptr) {
                box = {dialog, box_text(dialog)};
                if (!box.second.empty()) {
                    return true;
                }
            }
        }
        return false;
    });
    EXPECT_TRUE(shown) << "no message box";
    return box;
}

// The notification area changes only an icon it has, and a change of nothing keeps it as it is.
bool icon_shown(HWND tray) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = tray;
    icon.uID = NotifyIcon::ICON_ID;
    icon.uFlags = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != 0;
}

HWND tray_icon_of(std::uint32_t process) {
    HWND tray = window_of(process, L"KorvaneNotifyIcon");
    const bool shown = tray != nullptr && eventually([&] { return icon_shown(tray); });
    EXPECT_TRUE(shown) << "no tray icon";
    return shown ? tray : nullptr;
}

void choose_from_tray_menu(HWND tray, std::uint32_t process, int from_bottom) {
    PostMessageW(tray, NotifyIcon::CALLBACK_MESSAGE, MAKEWPARAM(100, 100),
                 MAKELPARAM(NIN_SELECT, NotifyIcon::ICON_ID));
    HWND menu = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (HWND shown : windows_of(process, L"#32768")) {
            if (IsWindowVisible(shown)) {
                menu = shown;
            }
        }
        return menu != nullptr;
    })) << "no menu on a left click";
    // Up from no selection wraps to the last entry; separators are skipped.
    for (int step = 0; step < from_bottom; ++step) {
        PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
        PostMessageW(menu, WM_KEYUP, VK_UP, 0);
    }
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(menu, WM_KEYUP, VK_RETURN, 0);
}

std::vector<std::uint32_t> processes_named(const std::wstring& name) {
    std::vector<std::uint32_t> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            found.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace korvane::testing
