// The tray icon on Wine's notification area: it is there while the tray lives and again after
// the taskbar comes back, a click shows the menu (left only where asked), also a real one on the
// display, a chosen item reaches the program by its id (Quit its own way, a disabled item not at
// all), a check item turns its mark over, a caption changes in place.

#include "framework/win32/notify_icon.hpp"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/host_program.hpp"
#include "support/message_pump.hpp"
#include "support/windows_text.hpp"

namespace korvane::framework::win32 {
namespace {

using testing::pump_messages;

Image tray_image() {
    std::vector<std::uint8_t> rgba(std::size_t{16} * 16 * 4, 0x80);
    return *Image::from_rgba(16, 16, std::move(rgba));
}

// Whether the notification area knows the icon: it changes only an icon it holds.
bool icon_shown(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = NotifyIcon::ICON_ID;
    data.uFlags = NIF_TIP;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
}

UINT state_of(HMENU menu, UINT number) {
    return GetMenuState(menu, number, MF_BYCOMMAND);
}

class NotifyIconTest : public ::testing::Test {
  protected:
    NotifyIconTest()
        : menu_{{
              MenuEntry::of(MenuItem::item("status", "Starting", false)),
              MenuEntry::separator(),
              MenuEntry::of(MenuItem::item("open", "Open", true)),
              MenuEntry::of(MenuItem::check("autostart", "Start at login", true, false)),
              MenuEntry::separator(),
              MenuEntry::quit("Quit korvane"),
          }} {}

    std::unique_ptr<NotifyIcon> make(bool menu_on_left_click = true) {
        const TraySpec wanted{"main", tray_image(), "korvane", menu_, menu_on_left_click};
        auto made = NotifyIcon::create(
            wanted, [this](const std::string& id) { chosen_.push_back(id); }, [this] { ++quits_; });
        EXPECT_TRUE(made) << made.error();
        return made ? std::move(*made) : nullptr;
    }

    // What the menu numbers the item (or, for "", the Quit entry).
    static UINT number_of(HMENU menu, const std::string& caption) {
        for (int at = 0; at < GetMenuItemCount(menu); ++at) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(at), text, 64, MF_BYPOSITION);
            if (testing::utf8(text) == caption) {
                return GetMenuItemID(menu, at);
            }
        }
        ADD_FAILURE() << "no menu item " << caption;
        return 0;
    }

    Menu menu_;
    std::vector<std::string> chosen_;
    int quits_ = 0;
};

TEST_F(NotifyIconTest, TheIconIsInTheNotificationAreaWhileTheTrayLives) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    const HWND window = tray->window();
    EXPECT_TRUE(icon_shown(window));
    tray.reset();
    EXPECT_FALSE(icon_shown(window));
    EXPECT_FALSE(IsWindow(window)) << "the tray's window goes with it";
}

TEST_F(NotifyIconTest, TheIconIsAddedAgainWhenTheTaskbarComesBack) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    // As after Explorer's restart: the new notification area knows no icon.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = tray->window();
    data.uID = NotifyIcon::ICON_ID;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(icon_shown(tray->window()));

    SendMessageW(tray->window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_shown(tray->window()));
}

// What choosing an entry does, as the menu reports it (WM_COMMAND with its number).
struct Choice {
    std::string caption;
    std::vector<std::string> chosen;
    int quits;
};

TEST_F(NotifyIconTest, AChosenEntryReachesTheProgram) {
    const std::vector<Choice> choices = {
        {"Open", {"open"}, 0},
        {"Start at login", {"autostart"}, 0},
        {"Quit korvane", {}, 1},
        // A menu reports nothing for a disabled item; a posted command of it is dropped.
        {"Starting", {}, 0},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.caption);
        chosen_.clear();
        quits_ = 0;
        auto tray = make();
        ASSERT_NE(tray, nullptr);
        PostMessageW(tray->window(), WM_COMMAND, number_of(tray->menu(), choice.caption), 0);
        pump_messages();
        EXPECT_EQ(chosen_, choice.chosen);
        EXPECT_EQ(quits_, choice.quits);
    }
}

TEST_F(NotifyIconTest, ACommandNumberTheMenuDoesNotHaveIsDropped) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    PostMessageW(tray->window(), WM_COMMAND, 999, 0);
    pump_messages();
    EXPECT_TRUE(chosen_.empty());
    EXPECT_EQ(quits_, 0);
}

TEST_F(NotifyIconTest, ACheckItemTurnsItsMarkOverEachTimeItIsChosen) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    const UINT number = number_of(tray->menu(), "Start at login");
    ASSERT_EQ(state_of(tray->menu(), number) & MF_CHECKED, 0u);
    for (const bool checked : {true, false}) {
        PostMessageW(tray->window(), WM_COMMAND, number, 0);
        pump_messages();
        EXPECT_EQ((state_of(tray->menu(), number) & MF_CHECKED) != 0, checked);
    }
    EXPECT_EQ(chosen_, (std::vector<std::string>{"autostart", "autostart"}));
}

TEST_F(NotifyIconTest, ACaptionChangesInPlace) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    const UINT number = number_of(tray->menu(), "Starting");
    auto changed = tray->set_caption("status", "Connector running (pid 7) & more");
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(number_of(tray->menu(), "Connector running (pid 7) && more"), number);
    EXPECT_NE(state_of(tray->menu(), number) & MF_GRAYED, 0u) << "still disabled";

    EXPECT_EQ(tray->set_caption("nope", "x"), fail("kein Menueeintrag nope"));
}

// Watches, from a thread of its own, for the popup menu that the test's thread shows and runs;
// once it is up, it presses the keys.
class MenuWatcher {
  public:
    explicit MenuWatcher(std::vector<WPARAM> keys)
        : thread_([this, keys = std::move(keys)](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  HWND menu = FindWindowW(L"#32768", nullptr);
                  if (menu != nullptr && IsWindowVisible(menu)) {
                      shown_ = true;
                      for (const WPARAM key : keys) {
                          PostMessageW(menu, WM_KEYDOWN, key, 0);
                          PostMessageW(menu, WM_KEYUP, key, 0);
                      }
                      return;
                  }
                  Sleep(5);
              }
          }) {}
    bool shown() const { return shown_; }

  private:
    std::atomic<bool> shown_{false};
    std::jthread thread_;
};

// What the shell reports about the icon, in the form of version 4: the event and the icon's
// number, and the place for the menu.
void report(HWND window, UINT event) {
    PostMessageW(window, NotifyIcon::CALLBACK_MESSAGE, MAKEWPARAM(100, 100),
                 MAKELPARAM(event, NotifyIcon::ICON_ID));
}

struct Report {
    bool menu_on_left_click;
    UINT event;
    bool menu_shown;
};

TEST_F(NotifyIconTest, TheMenuShowsOnARightClickAndOnALeftOneWhereAsked) {
    const std::vector<Report> reports = {
        {true, NIN_SELECT, true},
        {true, NIN_KEYSELECT, true},
        {true, WM_CONTEXTMENU, true},
        {false, NIN_SELECT, false},
        {false, NIN_KEYSELECT, false},
        {false, WM_CONTEXTMENU, true},
        // The buttons' own reports come before NIN_SELECT and WM_CONTEXTMENU: one menu a click.
        {true, WM_LBUTTONUP, false},
        {true, WM_RBUTTONUP, false},
        {true, WM_MOUSEMOVE, false},
    };
    for (const Report& shown : reports) {
        SCOPED_TRACE(::testing::Message() << shown.menu_on_left_click << " " << shown.event);
        auto tray = make(shown.menu_on_left_click);
        ASSERT_NE(tray, nullptr);
        // A menu that is shown keeps the test's thread in its loop until the watcher closes it.
        MenuWatcher watcher({VK_ESCAPE});
        report(tray->window(), shown.event);
        pump_messages();
        EXPECT_EQ(watcher.shown(), shown.menu_shown);
        EXPECT_TRUE(chosen_.empty());
    }
}

TEST_F(NotifyIconTest, AnItemChosenInTheShownMenuReachesTheProgram) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    // The keys go to the disabled status line, past the separator to "Open", and choose it.
    MenuWatcher watcher({VK_DOWN, VK_DOWN, VK_RETURN});
    report(tray->window(), WM_CONTEXTMENU);
    pump_messages();
    ASSERT_TRUE(watcher.shown());
    pump_messages();
    EXPECT_EQ(chosen_, std::vector<std::string>{"open"});
}

// A click as a person gives it, on the display: Wine's notification area has put the icon into
// the display's system tray (trayer), where it is the one shown window of Wine's shell.
Result<std::string> click_icon(int button) {
    return testing::run_on_host(
        Command{.program = "sh",
                .args = {"-c",
                         "icon=$(xdotool search --onlyvisible --class explorer | tail -n 1) && "
                         "xdotool mousemove --window \"$icon\" 8 8 click " +
                             std::to_string(button)}});
}

TEST_F(NotifyIconTest, ClicksOnTheDisplayShowTheMenuWhoseChoiceReachesTheProgram) {
    auto tray = make();
    ASSERT_NE(tray, nullptr);
    // Left: the menu, closed again.
    {
        MenuWatcher watcher({VK_ESCAPE});
        auto clicked = click_icon(1);
        ASSERT_TRUE(clicked) << clicked.error();
        // The shell's report waits in the thread's queue until the thread serves it.
        EXPECT_TRUE(testing::eventually([&] {
            pump_messages();
            return watcher.shown();
        }));
    }
    // Right: the menu, and "Open" chosen.
    MenuWatcher watcher({VK_DOWN, VK_DOWN, VK_RETURN});
    auto clicked = click_icon(3);
    ASSERT_TRUE(clicked) << clicked.error();
    EXPECT_TRUE(testing::eventually([&] {
        pump_messages();
        return !chosen_.empty();
    }));
    EXPECT_TRUE(watcher.shown());
    EXPECT_EQ(chosen_, std::vector<std::string>{"open"});
}

}  // namespace
}  // namespace korvane::framework::win32
