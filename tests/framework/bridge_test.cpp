// The command bridge with the program's permission table: who may call what, decided by the
// calling window and the address its web view shows; the page scripts each window gets; events
// and dialogs through the bridge.

#include <gtest/gtest.h>

#include "framework/page_scripts.hpp"
#include "shell/shell_fixture.hpp"

namespace korvane::testing {
namespace {

const std::vector<std::string> PROGRAM_COMMANDS{
    "get_status",       "pair",          "unpair",          "open_log",         "setup_wsl",
    "set_proxy",        "set_autostart", "open_web_window", "check_update_now", "restart_connector",
    "open_pairing_page"};

class BridgeTest : public ShellTest {
  public:
    void SetUp() override {
        ShellTest::SetUp();
        start({"korvane-desktop"}, [](framework::AppBuilder& builder, auto& /*backend*/) {
            // Stands in for the program's handler: answers each of its commands by name.
            builder.invoke_handler(
                [](framework::AppHandle&,
                   const framework::CommandCall& call) -> std::optional<framework::CommandReply> {
                    if (std::find(PROGRAM_COMMANDS.begin(), PROGRAM_COMMANDS.end(), call.name) ==
                        PROGRAM_COMMANDS.end()) {
                        return std::nullopt;
                    }
                    return framework::Json("handled " + call.name);
                });
        });
        // The program opens its own window app at the start, on a thread of its own, and may
        // navigate a window of that label that is there before it. Once it has brought its
        // window to the front it is done; the test's window, without the program's navigation
        // rules, takes that window's place.
        ASSERT_TRUE(backend().wait_until([](const auto& b) {
            const auto window = b.window("app");
            return window && window->focused;
        }));
        ASSERT_TRUE(app().get_window("app")->destroy());
        framework::WindowSettings settings;
        settings.label = "app";
        settings.url = framework::WindowUrl::external(*url::parse("https://korvane.com/"));
        ASSERT_TRUE(app().create_window(std::move(settings)));
    }

    // Calls the operation from the window, showing the page at the address.
    Result<framework::Json> call(const std::string& window, const std::string& page,
                                 const std::string& name, const framework::Json& args = {}) {
        if (backend().window(window)->url != page) {
            EXPECT_TRUE(backend().request_navigation(window, page)) << page;
        }
        return backend().invoke(window, name, args.is_null() ? framework::Json::object() : args);
    }
};

constexpr const char* LOCAL = "app://localhost/index.html";
const std::string SERVICE = "https://korvane.com/app";
const std::string SUBDOMAIN = "https://team.korvane.com/x?y#z";

TEST_F(BridgeTest, ProgramCommandsOnlyFromLocalContent) {
    for (const std::string& command : PROGRAM_COMMANDS) {
        EXPECT_EQ(call("main", LOCAL, command), framework::Json("handled " + command));
        // In any window, as long as the page is local content.
        EXPECT_EQ(call("app", LOCAL, command), framework::Json("handled " + command));
        EXPECT_EQ(call("app", SERVICE, command).error(),
                  "Command " + command + " not allowed by ACL");
    }
    for (const char* unknown :
         {"Get_status", "get_status ", " get_status", "get_statu", "unknown"}) {
        EXPECT_EQ(call("main", LOCAL, unknown).error(),
                  std::string("Command ") + unknown + " not found");
    }
}

TEST_F(BridgeTest, TheServiceMayOnlyMoveAndCloseItsOwnWindow) {
    struct Case {
        std::string window;
        std::string page;
        bool allowed;
    };
    const std::vector<Case> pages{
        {"app", SERVICE, true},
        {"app", SUBDOMAIN, true},
        {"app", LOCAL, true},
        {"app", "http://korvane.com/app", false},
        {"app", "https://korvane.com:8443/app", false},
        {"app", "https://elsewhere.example/", false},
        {"main", SERVICE, false},
    };
    for (const char* operation :
         {"window:minimize", "window:toggle_maximize", "window:internal_toggle_maximize",
          "window:is_maximized", "window:start_dragging", "window:close"}) {
        for (const Case& c : pages) {
            auto answer = call(c.window, c.page, operation);
            EXPECT_EQ(answer.has_value(), c.allowed)
                << operation << " in " << c.window << " at " << c.page;
            if (!c.allowed) {
                EXPECT_EQ(answer.error(),
                          std::string("Command ") + operation + " not allowed by ACL");
            }
        }
    }
    // Nothing else, even what window main may do.
    for (const char* operation : {"window:hide", "event:listen", "dialog:message",
                                  "opener:open_url", "autostart:enable", "app:version"}) {
        EXPECT_EQ(call("app", SERVICE, operation).error(),
                  std::string("Command ") + operation + " not allowed by ACL");
    }
}

TEST_F(BridgeTest, WindowMainMayNotCloseOrMinimizeItselfButMayHideAndShow) {
    for (const char* operation : {"window:close", "window:minimize", "window:start_dragging"}) {
        EXPECT_EQ(call("main", LOCAL, operation).error(),
                  std::string("Command ") + operation + " not allowed by ACL");
    }
    EXPECT_TRUE(call("main", LOCAL, "window:show"));
    EXPECT_TRUE(backend().window("main")->visible);
    EXPECT_TRUE(call("main", LOCAL, "window:hide"));
    EXPECT_FALSE(backend().window("main")->visible);
    EXPECT_EQ(call("main", LOCAL, "window:is_maximized"), framework::Json(false));
    EXPECT_EQ(call("main", LOCAL, "app:version"), framework::Json("0.1.45"));
    // Granted but not offered by this framework.
    EXPECT_EQ(call("main", LOCAL, "menu:new").error(), "Command menu:new not found");
}

TEST_F(BridgeTest, TheOpenerTakesOnlyAddressesOfItsScope) {
    for (const char* address :
         {"https://example.com/a", "http://example.com/", "mailto:a@b.c", "tel:+49301234"}) {
        EXPECT_TRUE(call("main", LOCAL, "opener:open_url", {{"url", address}})) << address;
    }
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share",
                                "ftp://example.com/", "korvane://pair?x"}) {
        EXPECT_FALSE(call("main", LOCAL, "opener:open_url", {{"url", address}})) << address;
    }
    EXPECT_EQ(backend().opened_urls(),
              (std::vector<std::string>{"https://example.com/a", "http://example.com/",
                                        "mailto:a@b.c", "tel:+49301234"}));
}

TEST_F(BridgeTest, DialogAndOpenerScriptsOnlyForTheWindowThatMayUseThem) {
    const std::string main_script = backend().window("main")->page_script;
    const std::string app_script = backend().window("app")->page_script;
    for (const std::string* script : {&main_script, &app_script}) {
        EXPECT_TRUE(script->starts_with(framework::BRIDGE_PAGE_SCRIPT));
    }
    EXPECT_NE(main_script.find(framework::DIALOG_PAGE_SCRIPT), std::string::npos);
    EXPECT_NE(main_script.find(framework::OPENER_PAGE_SCRIPT), std::string::npos);
    EXPECT_EQ(app_script.find(framework::DIALOG_PAGE_SCRIPT), std::string::npos);
    EXPECT_EQ(app_script.find(framework::OPENER_PAGE_SCRIPT), std::string::npos);
}

TEST_F(BridgeTest, EventsReachTheListeningPagesOnly) {
    ASSERT_TRUE(call("main", LOCAL, "event:listen", {{"event", "korvane://paired"}}));
    ASSERT_TRUE(app().emit("korvane://paired", "box-1"));
    ASSERT_TRUE(app().emit("korvane://pair-error", "nein"));
    ASSERT_TRUE(
        backend().wait_until([](const auto& b) { return !b.window("main")->events.empty(); }));
    (void)app().run_on_main([] {});
    EXPECT_EQ(
        backend().window("main")->events,
        (std::vector<std::pair<std::string, framework::Json>>{{"korvane://paired", "box-1"}}));
    EXPECT_TRUE(backend().window("app")->events.empty());
    ASSERT_TRUE(call("main", LOCAL, "event:unlisten", {{"event", "korvane://paired"}}));
    ASSERT_TRUE(app().emit("korvane://paired", "box-2"));
    (void)app().run_on_main([] {});
    EXPECT_EQ(backend().window("main")->events.size(), 1u);
}

TEST_F(BridgeTest, APageThatLoadsWhenShownGetsTheLastOfEachEventSentBeforeItListened) {
    // Window main loads its page when first shown; until its page listens, events wait.
    EXPECT_TRUE(backend().window("main")->loaded.empty());
    for (const auto& [event, payload] :
         std::vector<std::pair<std::string, std::string>>{{"korvane://pair-error", "eins"},
                                                          {"korvane://paired", "box-1"},
                                                          {"korvane://pair-error", "zwei"}}) {
        ASSERT_TRUE(app().emit(event, payload));
    }
    (void)app().run_on_main([] {});
    EXPECT_TRUE(backend().window("main")->events.empty());

    ASSERT_TRUE(app().get_window("main")->show());
    EXPECT_EQ(backend().window("main")->loaded, std::vector<std::string>{LOCAL});
    ASSERT_TRUE(call("main", LOCAL, "event:listen", {{"event", "korvane://pair-error"}}));
    ASSERT_TRUE(app().emit("korvane://pair-error", "drei"));
    ASSERT_TRUE(call("main", LOCAL, "event:listen", {{"event", "korvane://paired"}}));
    ASSERT_TRUE(call("main", LOCAL, "event:listen", {{"event", "korvane://paired"}}));
    (void)app().run_on_main([] {});
    EXPECT_EQ(
        backend().window("main")->events,
        (std::vector<std::pair<std::string, framework::Json>>{{"korvane://pair-error", "zwei"},
                                                              {"korvane://pair-error", "drei"},
                                                              {"korvane://paired", "box-1"}}));
}

TEST_F(BridgeTest, ADialogAnswersWhenTheUserDoes) {
    ASSERT_TRUE(backend().request_navigation("main", LOCAL));
    auto ok = backend().invoke_async(
        "main", "dialog:message",
        {{"message", "Unpair?"}, {"kind", "warning"}, {"buttons", "ok_cancel"}});
    ASSERT_TRUE(backend().wait_until([](const auto& b) { return !b.pending_dialogs().empty(); }));
    EXPECT_EQ(backend().pending_dialogs().front(),
              (framework::MessageDialog{.title = "korvane",
                                        .message = "Unpair?",
                                        .kind = framework::MessageKind::warning,
                                        .buttons = framework::MessageButtons::ok_cancel}));
    EXPECT_EQ(ok.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_TRUE(backend().answer_dialog(false));
    EXPECT_EQ(ok.get(), framework::Json(false));
}

TEST_F(BridgeTest, MalformedRequestsAreRefusedWithoutRunningAnything) {
    EXPECT_EQ(call("main", LOCAL, "pair", framework::Json::array({1})).error(),
              "invalid args for command `pair`: expected an object");
}

TEST_F(BridgeTest, WindowsAreRefusedForATakenLabelOrAProxyOfAnotherScheme) {
    framework::WindowSettings again;
    again.label = "app";
    EXPECT_EQ(app().create_window(again).error(),
              "ein Fenster mit der Bezeichnung app gibt es schon");
    framework::WindowSettings proxied;
    proxied.label = "other";
    proxied.proxy = *url::parse("https://proxy.example:3128");
    EXPECT_EQ(app().create_window(proxied).error(),
              "Proxy https://proxy.example:3128/ nicht unterstuetzt: nur http und socks5");
    EXPECT_FALSE(backend().window("other"));
}

}  // namespace
}  // namespace korvane::testing
