#pragma once
// The tray's menu as a Win32 popup menu. Each item and the Quit entry get a command number that
// the menu hands back in WM_COMMAND when the user chooses them.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/menu.hpp"
#include "platform/result.hpp"

namespace korvane::framework::win32 {

struct MenuDeleter {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// What a command number stands for.
struct PopupCommand {
    UINT number = 0;
    // Empty for the Quit entry.
    std::string item_id;
    bool quit = false;
    // A check item: the menu turns its mark over when it is chosen, as the framework's record
    // does.
    bool checkable = false;
};

struct PopupMenu {
    MenuHandle menu;
    std::vector<PopupCommand> commands;

    // Null for a number the menu does not have.
    const PopupCommand* command(UINT number) const;
    // Null for an id no item of the menu has.
    const PopupCommand* item(const std::string& item_id) const;
};

// The entries in order with their captions, enabled and check states; separators between.
Result<PopupMenu> build_popup_menu(const Menu& menu);

// A menu shows "&" as the underline of the next letter; a caption's own is doubled.
std::wstring menu_caption(const std::string& caption);

}  // namespace korvane::framework::win32
