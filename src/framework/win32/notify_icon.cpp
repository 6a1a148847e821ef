#include "framework/win32/notify_icon.hpp"

#include <fmt/format.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"KorvaneNotifyIcon";

std::unexpected<std::string> failure(std::string_view what) {
    return fail(fmt::format("Tray-Symbol: {}: {}", what, SysError::last().text()));
}

// The shell keeps at most 127 characters of a tooltip; a cut never splits a surrogate pair.
std::wstring tooltip_text(const std::string& tooltip) {
    std::wstring text = widen(tooltip);
    constexpr std::size_t kept = std::size(NOTIFYICONDATAW{}.szTip) - 1;
    if (text.size() > kept) {
        text.resize(kept);
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            text.pop_back();
        }
    }
    return text;
}

// The icon is known by its window and number.
NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = NotifyIcon::ICON_ID;
    return data;
}

}  // namespace

Result<std::unique_ptr<NotifyIcon>> NotifyIcon::create(const TraySpec& wanted, ItemChosen on_select,
                                                       QuitChosen on_quit) {
    auto menu = build_popup_menu(wanted.menu);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto icon = make_icon(wanted.icon);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    if (!register_owned_window_class<NotifyIcon>(WINDOW_CLASS)) {
        return failure("Fensterklasse");
    }
    std::unique_ptr<NotifyIcon> tray(new NotifyIcon(std::move(*menu), std::move(*icon), wanted,
                                                    std::move(on_select), std::move(on_quit)));
    // A top-level window, hidden: a message-only window would not get the broadcast of
    // TaskbarCreated, and the menu needs a window that can come to the foreground.
    if (CreateWindowExW(WS_EX_TOOLWINDOW, WINDOW_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                        GetModuleHandleW(nullptr), tray.get()) == nullptr) {
        return failure("Fenster");
    }
    // An elevated program gets the broadcast only when it lets it through.
    ChangeWindowMessageFilterEx(tray->window_, tray->taskbar_created_, MSGFLT_ALLOW, nullptr);
    if (auto added = tray->add_icon(); !added) {
        return std::unexpected(added.error());
    }
    return tray;
}

NotifyIcon::NotifyIcon(PopupMenu menu, IconHandle icon, const TraySpec& wanted,
                       ItemChosen on_select, QuitChosen on_quit)
    : menu_(std::move(menu)),
      icon_(std::move(icon)),
      tooltip_(tooltip_text(wanted.tooltip)),
      menu_on_left_click_(wanted.menu_on_left_click),
      on_select_(std::move(on_select)),
      on_quit_(std::move(on_quit)),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {}

NotifyIcon::~NotifyIcon() {
    if (window_ != nullptr) {
        NOTIFYICONDATAW data = icon_data(window_);
        Shell_NotifyIconW(NIM_DELETE, &data);
        DestroyWindow(window_);
    }
}

Result<void> NotifyIcon::add_icon() {
    NOTIFYICONDATAW data = icon_data(window_);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = CALLBACK_MESSAGE;
    data.hIcon = icon_.get();
    std::wmemcpy(data.szTip, tooltip_.c_str(), tooltip_.size() + 1);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
        return fail("Tray-Symbol: der Infobereich nimmt das Symbol nicht an");
    }
    // Version 4 reports the keyboard's choice of the icon too (NIN_KEYSELECT, and
    // WM_CONTEXTMENU for the menu key), with the icon's place for the menu.
    data.uVersion = NOTIFYICON_VERSION_4;
    if (!Shell_NotifyIconW(NIM_SETVERSION, &data)) {
        return fail("Tray-Symbol: der Infobereich kennt die Version 4 nicht");
    }
    return {};
}

Result<void> NotifyIcon::set_caption(const std::string& item_id, const std::string& caption) {
    const PopupCommand* command = menu_.item(item_id);
    if (command == nullptr) {
        return fail(fmt::format("kein Menueeintrag {}", item_id));
    }
    std::wstring text = menu_caption(caption);
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    if (!SetMenuItemInfoW(menu_.menu.get(), command->number, FALSE, &info)) {
        return failure("Menuepunkt");
    }
    return {};
}

LRESULT NotifyIcon::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        window_ = window;
    }
    if (message == CALLBACK_MESSAGE) {
        // Version 4: the event in the low word, the icon's place (screen coordinates) in wparam.
        // A right click comes as WM_RBUTTONUP and then WM_CONTEXTMENU, a left one as
        // WM_LBUTTONUP and then NIN_SELECT: only the latter of each counts.
        const auto event = static_cast<UINT>(LOWORD(lparam));
        if (event == WM_CONTEXTMENU ||
            ((event == NIN_SELECT || event == NIN_KEYSELECT) && menu_on_left_click_)) {
            show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
        }
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wparam) == 0) {
        choose(LOWORD(wparam));
        return 0;
    }
    if (message == taskbar_created_) {
        // The shell came up anew (Explorer restarted) and knows no icon: nothing to report if it
        // still refuses, the next start of the shell asks again.
        (void)add_icon();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void NotifyIcon::show_menu(POINT at) {
    // The documented dance of a notification-area menu: without the foreground the menu does
    // not close when the user clicks elsewhere, and without the WM_NULL after it a second click
    // opens it only every other time.
    SetForegroundWindow(window_);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    // The choice comes back as WM_COMMAND.
    TrackPopupMenuEx(menu_.menu.get(), align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, at.x, at.y,
                     window_, nullptr);
    PostMessageW(window_, WM_NULL, 0, 0);
}

void NotifyIcon::choose(UINT number) {
    const PopupCommand* command = menu_.command(number);
    if (command == nullptr) {
        return;
    }
    // A menu sends nothing for a disabled item; another program could post it all the same.
    const UINT state = GetMenuState(menu_.menu.get(), number, MF_BYCOMMAND);
    if ((state & (MF_DISABLED | MF_GRAYED)) != 0) {
        return;
    }
    if (command->quit) {
        on_quit_();
        return;
    }
    if (command->checkable) {
        CheckMenuItem(menu_.menu.get(), number,
                      MF_BYCOMMAND | ((state & MF_CHECKED) != 0 ? MF_UNCHECKED : MF_CHECKED));
    }
    // The id is copied: the callback may change the menu.
    const std::string item_id = command->item_id;
    on_select_(item_id);
}

}  // namespace korvane::framework::win32
