#include "framework/win32/popup_menu.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/sys_error.hpp"
#include "platform/wide.hpp"

namespace korvane::framework::win32 {
namespace {

// 0 is what a menu reports when nothing was chosen.
constexpr UINT FIRST_COMMAND = 1;

std::unexpected<std::string> item_failure() {
    return fail(fmt::format("Menuepunkt nicht erstellt: {}", SysError::last().text()));
}

Result<void> append(HMENU menu, UINT number, const std::wstring& caption, UINT state) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.fType = MFT_STRING;
    info.fState = state;
    info.wID = number;
    std::wstring text = caption;
    info.dwTypeData = text.data();
    if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info)) {
        return item_failure();
    }
    return {};
}

}  // namespace

const PopupCommand* PopupMenu::command(UINT number) const {
    const auto found = std::ranges::find(commands, number, &PopupCommand::number);
    return found != commands.end() ? &*found : nullptr;
}

const PopupCommand* PopupMenu::item(const std::string& item_id) const {
    const auto found = std::ranges::find_if(commands, [&](const PopupCommand& command) {
        return !command.quit && command.item_id == item_id;
    });
    return found != commands.end() ? &*found : nullptr;
}

std::wstring menu_caption(const std::string& caption) {
    std::wstring out;
    for (const wchar_t unit : widen(caption)) {
        out.push_back(unit);
        if (unit == L'&') {
            out.push_back(L'&');
        }
    }
    return out;
}

Result<PopupMenu> build_popup_menu(const Menu& menu) {
    PopupMenu built{MenuHandle(CreatePopupMenu()), {}};
    if (!built.menu) {
        return fail(fmt::format("Menue nicht erstellt: {}", SysError::last().text()));
    }
    for (const MenuEntry& entry : menu.entries) {
        const auto number = FIRST_COMMAND + static_cast<UINT>(built.commands.size());
        Result<void> added;
        switch (entry.kind) {
            case MenuEntry::Kind::separator:
                if (!AppendMenuW(built.menu.get(), MF_SEPARATOR, 0, nullptr)) {
                    added = item_failure();
                }
                break;
            case MenuEntry::Kind::quit:
                added =
                    append(built.menu.get(), number, menu_caption(entry.quit_caption), MFS_ENABLED);
                built.commands.push_back(PopupCommand{number, {}, true, false});
                break;
            case MenuEntry::Kind::item: {
                const MenuItem& item = *entry.item;
                UINT state = item.enabled() ? MFS_ENABLED : MFS_DISABLED;
                if (item.checkable() && item.checked()) {
                    state |= MFS_CHECKED;
                }
                added = append(built.menu.get(), number, menu_caption(item.caption()), state);
                built.commands.push_back(PopupCommand{number, item.id(), false, item.checkable()});
                break;
            }
        }
        if (!added) {
            return std::unexpected(added.error());
        }
    }
    return built;
}

}  // namespace korvane::framework::win32
