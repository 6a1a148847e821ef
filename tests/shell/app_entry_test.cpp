// The application's assembly and its endings: plugins in order, close requests, Quit and the
// restart, window state across runs.

#include "shell/app_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/app_core.hpp"
#include "shell/audio_session_naming.hpp"
#include "shell/shell_fixture.hpp"
#include "shell/tray.hpp"
#include "shell/update_flow.hpp"

namespace korvane::testing {
namespace {

class AppEntryTest : public ShellTest {
  public:
    // Window `app` as set-up opens it on a machine that is not paired, once it is built.
    framework::Window wait_for_app_window(std::optional<framework::WindowGeometry> place = {}) {
        EXPECT_TRUE(backend().wait_until([](const auto& b) {
            const auto app = b.window("app");
            return app && app->focused;
        }));
        if (place) {
            backend().place_window("app", *place);
        }
        return *app().get_window("app");
    }
};

TEST_F(AppEntryTest, SevenPluginsInTheirOrder) {
    start();
    std::vector<std::string> names;
    for (const auto& plugin : app().core()->plugins()) {
        names.emplace_back(plugin->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "opener", "dialog", "updater",
                                               "autostart", "deep-link", "window-state"}));
    EXPECT_EQ(backend().single_instance_id(), "com.korvane.desktop");
}

TEST_F(AppEntryTest, CloseRequestsHideEveryWindowAndAreVetoed) {
    start();
    wait_for_app_window();
    for (const char* label : {"main", "app"}) {
        ASSERT_TRUE(app().get_window(label)->show());
        EXPECT_TRUE(backend().request_close(label)) << label;
        EXPECT_FALSE(backend().window(label)->visible) << label;
    }
    // The service's page asks to close its window through the framework: hidden all the same.
    ASSERT_TRUE(backend().request_navigation("app", "https://korvane.com/home"));
    ASSERT_TRUE(app().get_window("app")->show());
    EXPECT_TRUE(backend().invoke("app", "window:close"));
    EXPECT_TRUE(backend().window("app"));
    EXPECT_FALSE(backend().window("app")->visible);
}

TEST_F(AppEntryTest, QuitStopsTheRunningConnectorBeforeTheLoopEnds) {
    start_with_running_connector();
    const std::uint32_t pid = *connector().pid;
    EXPECT_EQ(quit(), 0);
    const ConnectorStatus after = connector();
    EXPECT_EQ(after.state, ConnectorState::stopped);
    EXPECT_FALSE(after.pid);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    EXPECT_TRUE(backend().cleaned_up());
    EXPECT_TRUE(backend().relaunches().empty());
}

// The loops that run for the rest of the program end with it, in the middle of their pauses:
// the exit does not wait them out, nor do they run another round after it.
TEST_F(AppEntryTest, QuitEndsTheProgramsLoopsInTheirPauses) {
    start();
    clock().set_free_running(false);
    const std::vector<Clock::Duration> pauses{std::chrono::seconds(TRAY_REFRESH_SECS),
                                              std::chrono::seconds(UPDATE_FIRST_DELAY_SECS),
                                              std::chrono::seconds(AUDIO_SESSION_PERIOD_SECS)};
    for (const auto pause : pauses) {
        ASSERT_TRUE(clock().wait_for_sleep_of(pause)) << pause.count();
    }
    const auto at = clock().now();
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(eventually([&] {
        const auto pending = clock().pending();
        return std::ranges::none_of(
            pauses, [&](auto pause) { return std::ranges::find(pending, pause) != pending.end(); });
    })) << "a loop sleeps on";
    EXPECT_EQ(clock().now(), at);
}

TEST_F(AppEntryTest, RestartStopsTheConnectorReleasesTheGuardOnceAndStartsAgainWithTheArguments) {
    pair();
    add_ubuntu();
    bundle_with_own_node();
    const std::vector<std::string> args{"korvane-desktop", "--flag", "korvane://open?path=/x"};
    start(args);
    ASSERT_TRUE(reaches(ConnectorState::running));
    std::thread([app = app(), supervisor = state().connector] {
        restart_program(app, supervisor);
    }).detach();
    EXPECT_EQ(join(), 0);
    EXPECT_EQ(backend().relaunches(), std::vector<std::vector<std::string>>{args});
    EXPECT_EQ(backend().single_instance_releases(), 1);
    EXPECT_EQ(connector().state, ConnectorState::stopped);
}

TEST_F(AppEntryTest, WindowAppComesBackWhereItWasAndWindowMainAtItsOwnSize) {
    start();
    wait_for_app_window(framework::WindowGeometry{.x = 40, .y = 30, .width = 1000, .height = 700});
    backend().place_window("main", {.x = 5, .y = 5, .width = 300, .height = 300});
    EXPECT_EQ(quit(), 0);

    start();
    wait_for_app_window();
    EXPECT_EQ(backend().window("app")->geometry,
              (framework::WindowGeometry{.x = 40, .y = 30, .width = 1000, .height = 700}));
    EXPECT_EQ(backend().window("main")->geometry.width, 520u);
    EXPECT_EQ(backend().window("main")->geometry.height, 640u);
}

}  // namespace
}  // namespace korvane::testing
