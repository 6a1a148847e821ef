// What window `app` shows, what goes to the default handler and what nowhere, and the
// re-unlock after "/network-blocked".

#include "shell/navigation.hpp"

#include <gtest/gtest.h>

#include "shell/app_window_fixture.hpp"
#include "shell/stderr_capture.hpp"

namespace korvane::testing {
namespace {

using framework::headless::Operation;
using namespace std::chrono_literals;

TEST(JudgeAppNavigation, Table) {
    const url::Url start = *url::parse("https://web.example/desktop-unlock?ticket=t");
    using enum NavigationVerdict;
    const std::vector<std::pair<std::string, NavigationVerdict>> cases{
        {"about:blank", allow},
        {"about:blank#top", open_elsewhere},
        {"https://web.example/boxes/7", allow},
        {"http://web.example/boxes/7", allow},
        {"https://web.example:8443/boxes/7", allow},
        {"https://WEB.Example/boxes", allow},
        {"https://anna:pw@web.example/", allow},
        {"https://other.example/", open_elsewhere},
        {"https://web.example.other.example/", open_elsewhere},
        {"data:text/html,hello", open_elsewhere},
        {"mailto:anna@web.example", open_elsewhere},
        {"file:///etc/passwd", open_elsewhere},
        {"https://web.example/network-blocked", allow_and_reunlock},
        {"https://web.example/network-blocked?from=files#top", allow_and_reunlock},
        {"http://web.example:81/network-blocked", allow_and_reunlock},
        {"https://web.example/network-blocked/", allow},
        {"https://web.example/Network-Blocked", allow},
        {"https://web.example/NETWORK-BLOCKED", allow},
        {"https://other.example/network-blocked", open_elsewhere},
    };
    for (const auto& [address, verdict] : cases) {
        EXPECT_EQ(judge_app_navigation(start, *url::parse(address)), verdict) << address;
    }
    // A start address without a host shares its absent host with every other such address.
    EXPECT_EQ(judge_app_navigation(*url::parse("data:,start"), *url::parse("mailto:a@b")), allow);
}

class NavigationTest : public AppWindowTest {
  public:
    // Not paired: set-up opens window `app` at WEB's onboarding page.
    void start_with_window() {
        add_ubuntu();
        store_web_url(WEB);
        start();
        ASSERT_TRUE(wait_for_app_focus());
    }
    std::string shown() const { return app_window()->url; }
};

TEST_F(NavigationTest, NavigationsAndNewWindowsAndWhereTheyGo) {
    start_with_window();
    const std::string page = "https://web.example/onboarding/local";
    enum class Kind { navigation, new_window };
    struct Case {
        Kind kind;
        std::string address;
        bool allowed;  // navigations only
        bool opened;
        std::string err;
    };
    const auto refused = [](std::string_view scheme) {
        return "[desktop] Adresse mit Schema " + std::string(scheme) + " nicht geoeffnet\n";
    };
    using enum Kind;
    const std::vector<Case> cases{
        {navigation, "about:blank", true, false, ""},
        {navigation, "http://web.example:8080/boxes", true, false, ""},
        {navigation, "https://other.example/docs", false, true, ""},
        {navigation, "http://other.example/docs", false, true, ""},
        {navigation, "mailto:help@other.example", false, true, ""},
        {navigation, "tel:+4930123456", false, true, ""},
        {navigation, "korvane://pair?code=abc", false, true, ""},
        {navigation, "data:text/html,<h1>hi</h1>", false, false, refused("data")},
        {navigation, "file:///C:/Windows/System32/calc.exe", false, false, refused("file")},
        {navigation, "smb://server/share/setup.exe", false, false, refused("smb")},
        {navigation, "javascript:alert(1)", false, false, refused("javascript")},
        {navigation, "ms-settings:privacy", false, false, refused("ms-settings")},
        {navigation, "vscode://file/etc/passwd", false, false, refused("vscode")},
        {new_window, "https://web.example/help", false, true, ""},
        {new_window, "https://other.example/", false, true, ""},
        {new_window, "mailto:help@web.example", false, true, ""},
        {new_window, "javascript:alert(1)", false, false, refused("javascript")},
        {new_window, "file:///etc/passwd", false, false, refused("file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Every case starts on the service's page.
        ASSERT_TRUE(backend().request_navigation("app", page));
        const auto opened_before = backend().opened_urls();
        StderrCapture err;
        if (c.kind == navigation) {
            EXPECT_EQ(backend().request_navigation("app", c.address), c.allowed);
            const std::string stays = c.allowed ? std::string(url::parse(c.address)->href()) : page;
            EXPECT_EQ(shown(), stays);
        } else {
            backend().request_new_window("app", c.address);
            EXPECT_EQ(shown(), page);
        }
        auto expected_opened = opened_before;
        if (c.opened) {
            expected_opened.emplace_back(url::parse(c.address)->href());
        }
        EXPECT_EQ(backend().opened_urls(), expected_opened);
        EXPECT_EQ(err.text(), c.err);
    }
    EXPECT_EQ(backend().window_labels(), (std::vector<std::string>{"app", "main"}));
}

TEST_F(NavigationTest, AFailingDefaultHandlerIsSwallowed) {
    start_with_window();
    backend().fail(Operation::open_url, "kein Programm");
    StderrCapture err;
    EXPECT_FALSE(backend().request_navigation("app", "https://other.example/"));
    backend().request_new_window("app", "https://other.example/");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(shown(), "https://web.example/onboarding/local");
}

TEST_F(NavigationTest, NetworkBlockedPageSendsTheWindowThroughTheUnlockPage) {
    start_with_window();
    write_handoff("http://127.0.0.1:4100/", "fresh/ticket");
    EXPECT_TRUE(
        backend().request_navigation("app", "https://web.example/network-blocked?from=files#top"));
    EXPECT_TRUE(backend().wait_until([](const auto& b) {
        return b.window("app")->url == "https://web.example/desktop-unlock?ticket=fresh%2Fticket";
    }));
    const auto loaded = app_window()->loaded;
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ(loaded[loaded.size() - 2], "https://web.example/network-blocked?from=files#top");
}

// Each step calls the re-unlock as a visit of "/network-blocked" would, after moving the time.
TEST_F(NavigationTest, ReunlockAtMostOnceAMinute) {
    start_with_window();
    clock().set_free_running(false);
    struct Step {
        const char* name;
        std::function<void()> prepare;
        Clock::Duration later;
        bool attempt;                   // the hand-off was read
        std::optional<std::string> to;  // where the window was sent
        std::string err;
    };
    const std::string unlock = "https://web.example/desktop-unlock?ticket=";
    const std::vector<Step> steps{
        {"first visit", [&] { write_handoff("http://127.0.0.1:4100/", "t 1"); }, 0s, true,
         unlock + "t%201", ""},
        {"30 s later", [] {}, 30s, false, std::nullopt, ""},
        {"61 s after the first", [&] { write_handoff("http://127.0.0.1:4100/", "t 2"); }, 31s, true,
         unlock + "t%202", ""},
        {"no ticket", [&] { write_handoff("http://127.0.0.1:4100/", std::nullopt); }, 61s, true,
         std::nullopt, ""},
        {"59 s after the attempt without a ticket",
         [&] { write_handoff("http://127.0.0.1:4100/", "t 3"); }, 59s, false, std::nullopt, ""},
        {"60 s after it", [] {}, 1s, true, unlock + "t%203", ""},
        {"no hand-off", [&] { remove_handoff(); }, 60s, true, std::nullopt, ""},
        {"unusable address",
         [&] {
             write_handoff("http://127.0.0.1:4100/", "t 4");
             store_web_url("");
         },
         60s, true, std::nullopt,
         "[desktop] Freischaltung: /desktop-unlock?ticket=t%204: relative URL without a base\n"},
        {"navigation fails",
         [&] {
             store_web_url(WEB);
             backend().fail(Operation::navigate, "Seite weg");
         },
         60s, true, std::nullopt, "[desktop] Freischaltung: Seite weg\n"},
        {"no window",
         [&] {
             backend().clear_failure(Operation::navigate);
             ASSERT_TRUE(app().get_window("app")->destroy());
         },
         60s, true, std::nullopt, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.prepare();
        clock().advance(step.later);
        const std::size_t reads = handoff_reads();
        const std::size_t loads = app_window() ? app_window()->loaded.size() : 0;
        StderrCapture err;
        reunlock_app_window(app());
        EXPECT_EQ(handoff_reads(), reads + (step.attempt ? 1 : 0));
        if (step.to) {
            EXPECT_EQ(app_window()->loaded.size(), loads + 1);
            EXPECT_EQ(shown(), *step.to);
        } else if (app_window()) {
            EXPECT_EQ(app_window()->loaded.size(), loads);
        }
        EXPECT_EQ(err.text(), step.err);
    }
}

}  // namespace
}  // namespace korvane::testing
