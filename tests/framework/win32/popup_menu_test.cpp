// The tray's popup menu: the entries in order, with captions, enabled and check states, the
// separators between, and the command number of each item and of Quit.

#include "framework/win32/popup_menu.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/windows_text.hpp"

namespace korvane::framework::win32 {
namespace {

struct ShownEntry {
    bool separator = false;
    std::string text;
    bool disabled = false;
    bool checked = false;
    bool operator==(const ShownEntry&) const = default;
};

void PrintTo(const ShownEntry& entry, std::ostream* out) {
    *out << (entry.separator ? "separator" : entry.text) << (entry.disabled ? " disabled" : "")
         << (entry.checked ? " checked" : "");
}

// What the menu holds, read back through the system's own calls.
std::vector<ShownEntry> shown_entries(HMENU menu) {
    std::vector<ShownEntry> out;
    for (int at = 0; at < GetMenuItemCount(menu); ++at) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = std::size(text);
        EXPECT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(at), TRUE, &info));
        const bool separator = (info.fType & MFT_SEPARATOR) != 0;
        // A separator has no state to speak of (Wine reports it greyed).
        out.push_back(ShownEntry{separator, testing::utf8(text),
                                 !separator && (info.fState & MFS_DISABLED) != 0,
                                 !separator && (info.fState & MFS_CHECKED) != 0});
    }
    return out;
}

std::string caption_of(HMENU menu, UINT number) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, number, text, static_cast<int>(std::size(text)), MF_BYCOMMAND);
    return testing::utf8(text);
}

Menu tray_menu() {
    return Menu{{
        MenuEntry::of(MenuItem::item("status", "Starting", false)),
        MenuEntry::separator(),
        MenuEntry::of(MenuItem::item("open", "Öffnen", true)),
        MenuEntry::of(MenuItem::item("pair", "Pairing & status", true)),
        MenuEntry::of(MenuItem::check("autostart", "Start at login", true, true)),
        MenuEntry::of(MenuItem::check("later", "Later", false, false)),
        MenuEntry::separator(),
        MenuEntry::quit("Quit korvane"),
    }};
}

TEST(PopupMenu, HoldsTheEntriesInOrderWithTheirStates) {
    auto built = build_popup_menu(tray_menu());
    ASSERT_TRUE(built) << built.error();
    // A caption's own "&" is doubled, so that the menu shows it instead of underlining.
    const std::vector<ShownEntry> expected = {
        {false, "Starting", true, false},
        {true, "", false, false},
        {false, "Öffnen", false, false},
        {false, "Pairing && status", false, false},
        {false, "Start at login", false, true},
        {false, "Later", true, false},
        {true, "", false, false},
        {false, "Quit korvane", false, false},
    };
    EXPECT_EQ(shown_entries(built->menu.get()), expected);
}

struct Command {
    std::string item_id;  // "": Quit
    std::string caption;
    bool checkable;
};

TEST(PopupMenu, EachItemAndQuitHasACommandNumberOfItsOwn) {
    auto built = build_popup_menu(tray_menu());
    ASSERT_TRUE(built) << built.error();
    const std::vector<Command> expected = {
        {"status", "Starting", false},
        {"open", "Öffnen", false},
        {"pair", "Pairing && status", false},
        {"autostart", "Start at login", true},
        {"later", "Later", true},
        {"", "Quit korvane", false},
    };
    ASSERT_EQ(built->commands.size(), expected.size());
    std::set<UINT> numbers;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        const PopupCommand& command = built->commands[at];
        SCOPED_TRACE(expected[at].caption);
        EXPECT_EQ(command.item_id, expected[at].item_id);
        EXPECT_EQ(command.quit, expected[at].item_id.empty());
        EXPECT_EQ(command.checkable, expected[at].checkable);
        EXPECT_NE(command.number, 0u) << "0 is a menu's answer for nothing chosen";
        EXPECT_EQ(caption_of(built->menu.get(), command.number), expected[at].caption);
        EXPECT_EQ(built->command(command.number), &command);
        if (!command.quit) {
            EXPECT_EQ(built->item(command.item_id), &command);
        }
        numbers.insert(command.number);
    }
    EXPECT_EQ(numbers.size(), expected.size());
    EXPECT_EQ(built->item("nope"), nullptr);
    EXPECT_EQ(built->item(""), nullptr) << "Quit is no item";
    EXPECT_EQ(built->command(0), nullptr);
}

}  // namespace
}  // namespace korvane::framework::win32
