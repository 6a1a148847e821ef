// The tray: its menu and icon, the status line and its refresh, and the menu's actions.

#include "shell/tray.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/autostart.hpp"
#include "shell/setup.hpp"
#include "shell/shell_fixture.hpp"

namespace korvane::testing {
namespace {

using framework::MenuEntry;

ConnectorStatus status_of(ConnectorState state, std::optional<std::uint32_t> pid = {},
                          std::uint32_t restarts = 0) {
    ConnectorStatus status;
    status.state = state;
    status.pid = pid;
    status.restarts = restarts;
    return status;
}

TEST(TrayStatusCaption, EveryState) {
    const std::vector<std::pair<ConnectorStatus, const char*>> cases{
        {status_of(ConnectorState::unpaired), "Not paired"},
        {status_of(ConnectorState::starting), "Connector starting"},
        {status_of(ConnectorState::running, 4711), "Connector running (pid 4711)"},
        {status_of(ConnectorState::running), "Connector running (pid 0)"},
        {status_of(ConnectorState::restarting, {}, 3), "Connector restarting (3 so far)"},
        {status_of(ConnectorState::stopped), "Connector stopped"},
        {status_of(ConnectorState::broken), "Connector broken, see log"},
        {status_of(ConnectorState::wsl_missing), "WSL setup needed"},
    };
    for (const auto& [status, caption] : cases) {
        EXPECT_EQ(tray_status_caption(status), caption);
    }
}

class TrayTest : public ShellTest {
  public:
    std::filesystem::path autostart_entry() const {
        return dir / "user" / ".config" / "autostart" / "com.korvane.desktop.desktop";
    }
    bool autostart_on() const { return std::filesystem::is_regular_file(autostart_entry()); }
};

TEST_F(TrayTest, MenuOfEightEntriesWithTheIconAndTooltip) {
    write_text(autostart_entry(), "[Desktop Entry]\n");
    start();
    const auto tray = backend().tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->id, "main");
    EXPECT_EQ(tray->tooltip, "korvane");
    EXPECT_TRUE(tray->menu_on_left_click);
    EXPECT_EQ(tray->icon.width(), 64u);
    EXPECT_EQ(tray->icon.height(), 64u);

    struct Row {
        MenuEntry::Kind kind;
        std::string id;
        std::string caption;
        bool enabled;
        bool checkable;
    };
    std::vector<Row> rows;
    for (const MenuEntry& entry : tray->menu.entries) {
        if (entry.item) {
            rows.push_back({entry.kind, entry.item->id(), entry.item->caption(),
                            entry.item->enabled(), entry.item->checkable()});
        } else {
            rows.push_back({entry.kind, "", entry.quit_caption, true, false});
        }
    }
    const std::vector<std::tuple<std::string, std::string, bool, bool>> expected{
        {"status", "Not paired", false, false},
        {"", "", true, false},
        {"open", "Open", true, false},
        {"pair", "Pairing and status", true, false},
        {"restart", "Restart connector", true, false},
        {"autostart", "Start at login", true, true},
        {"", "", true, false},
        {"", "Quit korvane", true, false},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::tie(rows[i].id, rows[i].caption, rows[i].enabled, rows[i].checkable),
                  expected[i])
            << "entry " << i;
    }
    EXPECT_EQ(tray->menu.entries[1].kind, MenuEntry::Kind::separator);
    EXPECT_EQ(tray->menu.entries[7].kind, MenuEntry::Kind::quit);
    EXPECT_TRUE(tray->menu.entries[5].item->checked());
}

TEST_F(TrayTest, StatusReadsStartingUntilSetUpRefreshesIt) {
    start({"korvane-desktop"}, [](framework::AppBuilder& builder, auto& /*backend*/) {
        builder.setup([](framework::AppHandle& app) {
            app.manage(std::make_shared<AppState>(ConnectorSupervisor{}));
            return build_tray(app);
        });
    });
    EXPECT_EQ(tray_status(), "Starting");
}

TEST_F(TrayTest, RunningConnectorShowsTheWslProcess) {
    start_with_running_connector();
    refresh_tray_status(app());
    const auto pid = connector().pid;
    ASSERT_TRUE(pid);
    EXPECT_EQ(tray_status(), "Connector running (pid " + std::to_string(*pid) + ")");
}

TEST_F(TrayTest, StartAtLoginToggles) {
    start();
    ASSERT_FALSE(autostart_on());
    backend().select_tray_item("autostart");
    EXPECT_TRUE(autostart_on());
    EXPECT_NE(read_text(autostart_entry()).find("Exec=\""), std::string::npos);
    backend().select_tray_item("autostart");
    EXPECT_FALSE(autostart_on());
}

TEST_F(TrayTest, StartAtLoginIsEnabledWhenItsStateCannotBeTold) {
    // A link that points at itself: the question fails, the entry can still be written.
    std::filesystem::create_directories(autostart_entry().parent_path());
    std::filesystem::create_symlink(autostart_entry(), autostart_entry());
    start();
    ASSERT_FALSE(app().plugin<framework::AutostartPlugin>().is_enabled());
    EXPECT_FALSE(backend().tray()->menu.entries[5].item->checked());
    backend().select_tray_item("autostart");
    EXPECT_TRUE(autostart_on());
}

TEST_F(TrayTest, RestartItemRefreshesAtOnce) {
    start();
    ASSERT_TRUE(state().tray_status_item.get()->set_caption("stale"));
    backend().select_tray_item("restart");
    EXPECT_NE(tray_status(), "stale");
}

TEST_F(TrayTest, TheStatusLineIsDrawnOnlyWhenItChanges) {
    using Drawn = std::vector<std::pair<std::string, std::string>>;
    start();  // set-up's refresh draws "Not paired"
    Drawn drawn = backend().caption_changes();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), Drawn::value_type("status", "Not paired"));
    for (int i = 0; i < 3; ++i) {
        refresh_tray_status(app());
    }
    EXPECT_EQ(backend().caption_changes(), drawn);

    ASSERT_TRUE(state().tray_status_item.get()->set_caption("stale"));
    refresh_tray_status(app());
    refresh_tray_status(app());
    drawn.insert(drawn.end(), {{"status", "stale"}, {"status", "Not paired"}});
    EXPECT_EQ(backend().caption_changes(), drawn);
}

TEST_F(TrayTest, AStatusLineThatCouldNotBeDrawnIsDrawnByTheNextRefresh) {
    start();
    ASSERT_TRUE(state().tray_status_item.get()->set_caption("stale"));
    backend().fail(framework::headless::Operation::set_menu_item_caption, "no menu");
    refresh_tray_status(app());
    EXPECT_EQ(tray_status(), "stale");
    backend().clear_failure(framework::headless::Operation::set_menu_item_caption);
    refresh_tray_status(app());
    EXPECT_EQ(tray_status(), "Not paired");
    EXPECT_EQ(backend().caption_changes().back(),
              std::make_pair(std::string("status"), std::string("Not paired")));
}

TEST_F(TrayTest, PairingItemShowsTheLocalPageWithTheFocus) {
    start();
    backend().select_tray_item("pair");
    const auto main = backend().window("main");
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
}

TEST_F(TrayTest, TheRefresherFirstRefreshesFiveSecondsAfterItStarts) {
    clock().set_free_running(false);
    start();
    ASSERT_TRUE(clock().wait_for_sleep_of(std::chrono::seconds(5)));
    ASSERT_TRUE(state().tray_status_item.get()->set_caption("stale"));
    clock().advance(std::chrono::seconds(5) - std::chrono::milliseconds(1));
    // Still asleep: nothing has woken it yet (beside it sleep the other threads of set-up).
    const auto pending = clock().pending();
    EXPECT_EQ(std::count(pending.begin(), pending.end(), std::chrono::seconds(5)), 1);
    EXPECT_EQ(tray_status(), "stale");
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(eventually([&] { return tray_status() == "Not paired"; }));
}

}  // namespace
}  // namespace korvane::testing
