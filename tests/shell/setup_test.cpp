// Start-up: the order of set-up's steps, window `main`, the resource root and the bundle check.

#include "shell/setup.hpp"

#include <gtest/gtest.h>

#include "config_store/config_file.hpp"
#include "framework/plugin.hpp"
#include "shell/audio_session_naming.hpp"
#include "shell/shell_fixture.hpp"

namespace korvane::testing {
namespace {

using framework::headless::WindowRecord;

// Records, when a window is created, whether AppState could be found.
class StateProbe final : public framework::Plugin {
  public:
    static constexpr std::string_view NAME = "state-probe";
    std::string_view name() const override { return NAME; }
    void on_window_created(framework::AppHandle& app, const framework::Window& window) override {
        seen[window.label()] = app.try_state<AppState>() != nullptr;
    }
    std::map<std::string, bool> seen;
};

TEST(ResourceRoot, ResourcesFolderOnlyWhenItHoldsTheBundleOrTheRootFileSystem) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        bool in_resources;
    };
    const std::vector<Case> cases{
        {"connector under resources", {"resources/connector"}, {}, true},
        {"only wsl under resources", {"resources/wsl"}, {}, true},
        {"no resources folder", {"connector"}, {}, false},
        {"resources holds neither", {"resources/other"}, {}, false},
        {"files of those names do not count",
         {"resources"},
         {"resources/connector", "resources/wsl"},
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& folder : c.folders) {
            std::filesystem::create_directories(dir / folder);
        }
        for (const auto& file : c.files) {
            write_text(dir / file, "");
        }
        EXPECT_EQ(resource_root(dir.path()), c.in_resources ? dir / "resources" : dir.path())
            << c.name;
    }
}

TEST(ResourceRoot, ExtendedLengthPrefixIsDropped) {
    EXPECT_EQ(resource_root(R"(\\?\C:\Program Files\korvane)"),
              std::filesystem::path(R"(C:\Program Files\korvane)"));
}

TEST(ConnectorBundlePresent, AnyEntryNamedConnectorMjsCounts) {
    TempDir dir;
    EXPECT_FALSE(connector_bundle_present(dir.path()));
    std::filesystem::create_directories(dir / "resources" / "connector" / "lib" / "connector.mjs");
    EXPECT_TRUE(connector_bundle_present(dir.path()));
}

class SetupTest : public ShellTest {};

TEST_F(SetupTest, StateComesBeforeWindowMainWhichIsHiddenAndLoadsTheLocalPageWhenShown) {
    StateProbe* probe = nullptr;
    start({"korvane-desktop"}, [&](framework::AppBuilder& builder, auto& /*backend*/) {
        auto plugin = std::make_unique<StateProbe>();
        probe = plugin.get();
        builder.plugin(std::move(plugin));
    });
    EXPECT_TRUE(probe->seen.at("main"));

    const std::optional<WindowRecord> main = backend().window("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->visible);
    EXPECT_EQ(main->title, "korvane");
    EXPECT_EQ(main->inner_size, (framework::LogicalSize{520, 640}));
    EXPECT_TRUE(main->resizable);
    EXPECT_TRUE(main->file_drop_enabled);
    EXPECT_FALSE(main->has_navigation_handler);
    EXPECT_FALSE(main->initialization_script);
    EXPECT_FALSE(main->proxy);
    // Hidden, its web view has loaded nothing yet.
    EXPECT_EQ(main->url, "about:blank");
    EXPECT_TRUE(main->loaded.empty());
    EXPECT_FALSE(main->document);

    backend().select_tray_item("pair");
    const std::optional<WindowRecord> shown = backend().window("main");
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->loaded, std::vector<std::string>{"app://localhost/index.html"});
    ASSERT_TRUE(shown->document);
    EXPECT_EQ(shown->document->status, 200);
    EXPECT_NE(shown->document->body.find("fixture page"), std::string::npos);
    EXPECT_EQ(shown->document->content_security_policy,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' " +
                  FIXTURE_PAGE_SCRIPT_HASHES.at(0));
    // Shown again, it keeps its page.
    ASSERT_TRUE(backend().request_close("main"));
    backend().select_tray_item("pair");
    EXPECT_EQ(backend().window("main")->loaded.size(), 1U);
}

TEST_F(SetupTest, StoredProxyGoesToWindowMain) {
    ConnectorConfig config{};
    config.proxy_url = "socks5://127.0.0.1:1080";
    ASSERT_TRUE(save_config(config));
    start();
    EXPECT_EQ(backend().window("main")->proxy, "socks5://127.0.0.1:1080");
}

TEST_F(SetupTest, UnparsableProxyIsReportedForEachWindowWhichHasNone) {
    ConnectorConfig config{};
    config.proxy_url = "http://[::1";
    ASSERT_TRUE(save_config(config));
    ::testing::internal::CaptureStderr();
    start();
    // Window `app`, opened at the end of set-up, asks for the proxy again.
    ASSERT_TRUE(backend().wait_until([](const auto& b) {
        const auto app = b.window("app");
        return app && app->focused;
    }));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line =
        "[desktop] Proxy http://[::1 unbrauchbar, ignoriert: unclosed IPv6 address\n";
    EXPECT_EQ(err, line + line);
    EXPECT_FALSE(backend().window("main")->proxy);
    EXPECT_FALSE(backend().window("app")->proxy);
}

TEST_F(SetupTest, MissingBundleWritesOneWarningAndTheStartGoesOn) {
    std::filesystem::remove_all(bundle());
    std::filesystem::create_directories(resources() / "resources" / "wsl");
    pair();
    add_ubuntu();
    ::testing::internal::CaptureStderr();
    start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string root = (resources() / "resources").string();
    EXPECT_EQ(err, "[desktop] Connector-Resource fehlt unter " + root +
                       " (roh: " + resources().string() + ", scripts/prepare-sidecar.mjs)\n");
    EXPECT_TRUE(backend().tray());
    // The rounds fail on the missing bundle and are retried.
    EXPECT_TRUE(reaches(ConnectorState::restarting));
}

TEST_F(SetupTest, NotPairedTheTrayShowsItOnceSetUpIsDone) {
    start();
    EXPECT_EQ(tray_status(), "Not paired");
    EXPECT_EQ(connector().state, ConnectorState::unpaired);
}

// A step of set-up fails: the program ends before the connector starts, and what set-up had
// started before the step (the naming of audio sessions, before the tray) ends with it. The
// clock stands still, so a loop that ran on would keep its pause pending.
TEST_F(SetupTest, AFailingStepEndsTheProgramBeforeTheConnectorStartsAndWhatItStartedWithIt) {
    struct Case {
        const char* name;
        framework::headless::Operation failing;
        const char* error;
        bool window_main;  // made before the failing step, and so was the naming's start
    };
    const std::vector<Case> cases{
        {"window main", framework::headless::Operation::create_window, "WebView2 fehlt", false},
        {"tray", framework::headless::Operation::create_tray, "kein Infobereich", true},
    };
    const Clock::Duration naming_pause = std::chrono::seconds(AUDIO_SESSION_PERIOD_SECS);
    pair();
    add_ubuntu();
    clock().set_free_running(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paused_before = std::ranges::count(clock().sleeps(), naming_pause);
        ::testing::internal::CaptureStderr();
        start({"korvane-desktop"}, [&](auto& /*builder*/, framework::headless::HeadlessBackend& b) {
            b.fail(c.failing, c.error);
        });
        EXPECT_EQ(join(), 1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.error) + "\n");
        EXPECT_EQ(backend().window("main").has_value(), c.window_main);
        EXPECT_FALSE(backend().tray());
        EXPECT_EQ(connector().state, ConnectorState::stopped);
        EXPECT_EQ(wsl.invocations(), 0u);
        // A loop that was started has paused once, and its pause has ended with the program.
        const auto paused = std::ranges::count(clock().sleeps(), naming_pause) - paused_before;
        EXPECT_EQ(paused, c.window_main ? 1 : 0);
        EXPECT_TRUE(eventually([&] {
            const auto pending = clock().pending();
            return std::ranges::find(pending, naming_pause) == pending.end() &&
                   audio_session_threads() <= audio_session_threads_before();
        })) << "the naming of audio sessions runs on after the end";
    }
}

}  // namespace
}  // namespace korvane::testing
