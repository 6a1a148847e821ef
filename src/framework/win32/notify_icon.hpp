#pragma once
// The tray icon: a notification-area icon (Shell_NotifyIconW) with its popup menu, owned by a
// hidden top-level window of its own. Main thread only: the window, its menu and the callbacks
// belong to the thread that created it.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/backend.hpp"
#include "framework/win32/icon_image.hpp"
#include "framework/win32/owned_window.hpp"
#include "framework/win32/popup_menu.hpp"
#include "platform/result.hpp"

namespace korvane::framework::win32 {

class NotifyIcon {
  public:
    // The user chose an item (its id) or the Quit entry.
    using ItemChosen = std::function<void(const std::string& item_id)>;
    using QuitChosen = std::function<void()>;

    // The message the shell sends to the window about the icon (clicks, keys; in the form of
    // NOTIFYICON_VERSION_4), and the icon's number.
    static constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;
    static constexpr UINT ICON_ID = 1;

    static Result<std::unique_ptr<NotifyIcon>> create(const TraySpec& wanted, ItemChosen on_select,
                                                      QuitChosen on_quit);
    NotifyIcon(const NotifyIcon&) = delete;
    NotifyIcon& operator=(const NotifyIcon&) = delete;
    // Takes the icon out of the notification area and destroys the window.
    ~NotifyIcon();

    // "kein Menueeintrag {id}" for an id the menu does not have.
    Result<void> set_caption(const std::string& item_id, const std::string& caption);

    // The window the shell reports to, and the menu it shows.
    HWND window() const { return window_; }
    HMENU menu() const { return menu_.menu.get(); }

  private:
    NotifyIcon(PopupMenu menu, IconHandle icon, const TraySpec& wanted, ItemChosen on_select,
               QuitChosen on_quit);
    friend LRESULT CALLBACK owned_window_procedure<NotifyIcon>(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    Result<void> add_icon();
    void show_menu(POINT at);
    void choose(UINT number);

    PopupMenu menu_;
    IconHandle icon_;
    std::wstring tooltip_;
    bool menu_on_left_click_;
    ItemChosen on_select_;
    QuitChosen on_quit_;
    // Broadcast when the taskbar (and with it the notification area) comes up again.
    UINT taskbar_created_;
    HWND window_ = nullptr;
};

}  // namespace korvane::framework::win32
