// Window `app`: where it is built, when it is reused or rebuilt, the waits for the connector's
// hand-off, and who opens it.

#include "shell/app_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "config_store/config_file.hpp"
#include "shell/app_window_fixture.hpp"
#include "shell/init_script.hpp"
#include "shell/start_address.hpp"
#include "shell/stderr_capture.hpp"

namespace korvane::testing {
namespace {

using framework::headless::Operation;
using framework::headless::WindowRecord;
using namespace std::chrono_literals;

// The stored web URL ends in two slashes and a box id is stored, yet nothing is paired: the window
// is built once at the origin with its slashes trimmed plus /onboarding/local, and its
// initialization script is made with no box.
TEST_F(AppWindowTest, NotPairedIsBuiltAtTheTrimmedOriginsOnboardingPage) {
    change_config([](ConnectorConfig& config) {
        config.web_url = "https://web.example//";
        config.box_id = "box-0a1b2c3d";  // stored, but not paired: the page gets no box
    });
    start();
    ASSERT_TRUE(wait_for_app_focus());
    const WindowRecord window = *app_window();
    EXPECT_EQ(window.loaded, std::vector<std::string>{"https://web.example/onboarding/local"});
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.title, "korvane");
    EXPECT_EQ(window.inner_size, (framework::LogicalSize{1180, 620}));
    EXPECT_EQ(window.min_inner_size, (framework::LogicalSize{820, 560}));
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.centered);
    EXPECT_FALSE(window.file_drop_enabled);
    EXPECT_EQ(window.icon.has_value(), app().default_window_icon().has_value());
    EXPECT_TRUE(window.has_navigation_handler);
    EXPECT_TRUE(window.has_new_window_handler);
    EXPECT_FALSE(window.proxy);
    EXPECT_EQ(window.initialization_script, app_init_script(device_name(), std::nullopt));
    // Without pairing no hand-off is read, so no loopback address is remembered.
    EXPECT_FALSE(state().last_loopback_url.get());
    // Window `main` keeps its own drop handling and stays hidden.
    EXPECT_TRUE(backend().window("main")->file_drop_enabled);
    EXPECT_FALSE(backend().window("main")->visible);
}

TEST_F(AppWindowTest, PairedWithTheConnectorsTicketIsBuiltAtTheUnlockPageAndAfterARestartAgain) {
    pair("Ubuntu");
    add_ubuntu();
    bundle_with_own_node();
    // The waiter's pauses end only once the connector has handed over.
    clock().set_free_running(false);
    start();
    // The hand-off is already on disk while the clock is held, yet no window exists: the opening
    // only goes ahead once its pause is over, which the free-running clock on the next line
    // allows.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(handoff_file()); }));
    EXPECT_FALSE(app_window());
    clock().set_free_running(true);
    ASSERT_TRUE(wait_for_app_focus());

    const std::optional<LocalHandoff> handoff = read_local_handoff();
    ASSERT_TRUE(handoff && handoff->unlock_ticket);
    const WindowRecord window = *app_window();
    // The unlock ticket travels only in the query, percent-encoded, at the default origin because
    // no web URL was stored.
    EXPECT_EQ(window.loaded,
              std::vector<std::string>{"https://korvane.com/desktop-unlock?ticket=" +
                                       percent_encode_component(*handoff->unlock_ticket)});
    const std::string script = window.initialization_script.value_or("");
    // The script is the application's script, ending in "})();" and one newline, followed by the
    // hand-off script; the newline count of one shows neither part has any other newline.
    EXPECT_TRUE(script.ends_with("})();\n" + local_handoff_script(*handoff))) << script;
    EXPECT_EQ(std::ranges::count(script, '\n'), 1);
    // The ticket must never reach the script the page runs, only its address.
    EXPECT_EQ(script.find(*handoff->unlock_ticket), std::string::npos);
    // The remembered loopback address is what a later opening compares against to decide between
    // reusing and rebuilding.
    EXPECT_EQ(state().last_loopback_url.get(), handoff->url);

    // The restarted connector listens elsewhere: the next opening rebuilds the window with its
    // new ticket.
    backend().select_tray_item("restart");
    std::optional<LocalHandoff> next;
    // The restarted connector writes a new hand-off; waiting for a different url makes sure the
    // opening below sees the change.
    ASSERT_TRUE(eventually([&] {
        next = read_local_handoff();
        return next && next->url != handoff->url;
    }));
    StderrCapture err;
    // A direct opening reads the hand-off, finds its url differs from the remembered one, logs the
    // rebuild and builds a second window at the new ticket.
    ASSERT_TRUE(open_app_window(app()));
    EXPECT_EQ(err.text(), "[desktop] Loopback-Adresse hat gewechselt, Fenster wird neu gebaut\n");
    EXPECT_EQ(app_builds(), 2u);
    EXPECT_EQ(app_window()->url, "https://korvane.com/desktop-unlock?ticket=" +
                                     percent_encode_component(*next->unlock_ticket));
    EXPECT_EQ(state().last_loopback_url.get(), next->url);
}

// The test's own hand-off has no ticket, so the window goes to the stored web URL and not to an
// unlock page.
TEST_F(AppWindowTest, PairedWithoutATicketIsBuiltAtTheTrimmedOrigin) {
    pair_without_connector();
    store_web_url("https://web.example/");
    write_handoff("http://127.0.0.1:4100/", std::nullopt);
    clock().set_free_running(false);
    start();
    ASSERT_TRUE(wait_for_app_focus());
    EXPECT_EQ(app_window()->loaded, std::vector<std::string>{"https://web.example/"});
    // Found on the first read: the window opened without a pause.
    EXPECT_EQ(std::ranges::count(clock().sleeps(), 500ms), 0);
    EXPECT_EQ(state().last_loopback_url.get(), "http://127.0.0.1:4100/");
    clock().set_free_running(true);  // the supervisor's back-off may end now
}

// With no hand-off on disk the waiter reads 41 times, once before each of its 40 half-second
// pauses and once after the last, then opens at the default origin anyway.
TEST_F(AppWindowTest, WaiterOpensAnywayAfterFortyReadsAndFortyPauses) {
    pair_without_connector();
    clock().set_free_running(false);
    start();
    // Each pause is released only after the test sees it both counted and pending, so a read
    // between pauses cannot be missed.
    for (int pause = 1; pause <= 40; ++pause) {
        // The waiter is in its pause number `pause`; only then does its time move on.
        ASSERT_TRUE(eventually([&] {
            const auto pending = clock().pending();
            return std::ranges::count(clock().sleeps(), 500ms) == pause &&
                   std::ranges::find(pending, Clock::Duration(500ms)) != pending.end();
        })) << "pause "
            << pause;
        // No window may appear while the waiter is still pausing.
        EXPECT_FALSE(app_window());
        clock().advance(500ms);
    }
    ASSERT_TRUE(wait_for_app_focus());
    EXPECT_EQ(app_window()->loaded, std::vector<std::string>{"https://korvane.com/"});
    EXPECT_EQ(handoff_reads(), 41u);
    // The box comes through even though no hand-off was ever found.
    EXPECT_EQ(app_window()->initialization_script, app_init_script(device_name(), "box-7"));
    clock().set_free_running(true);  // the supervisor's back-off may end now
}

// Paired, an empty web URL makes building fail with an empty target, and window `main` is shown
// and focused in its place; the stderr text starts with the bundle warning because the bundle was
// removed.
TEST_F(AppWindowTest, EmptyWebUrlBuildsNothingAndTheWaiterShowsTheLocalPage) {
    pair_without_connector();
    store_web_url("");
    write_handoff("http://127.0.0.1:4100/", std::nullopt);
    StderrCapture err;
    start();
    ASSERT_TRUE(backend().wait_until([](const auto& b) {
        const auto main = b.window("main");
        return main->visible && main->focused;
    }));
    EXPECT_FALSE(app_window());
    EXPECT_EQ(err.text(),
              bundle_warning() + "[desktop] Anwendungsfenster: : relative URL without a base\n");
}

// Not paired, the error names the onboarding path twice, and window `main` stays hidden.
TEST_F(AppWindowTest, EmptyWebUrlNotPairedTheStarterWritesThePathAndTheError) {
    store_web_url("");
    StderrCapture err;
    start();
    const std::string line =
        "[desktop] Anwendungsfenster (/onboarding/local): /onboarding/local: relative URL without "
        "a base\n";
    // Polled, since the line may be written only after start returns.
    EXPECT_TRUE(eventually([&] { return err.text() == line; })) << err.text();
    EXPECT_FALSE(app_window());
    EXPECT_FALSE(backend().window("main")->visible);
}

// Each step opens the window again in the same program, as the user would from the tray.
TEST_F(AppWindowTest, OpeningTable) {
    pair_without_connector();
    store_web_url(WEB);
    write_handoff("http://127.0.0.1:4100/", "first");
    start();
    ASSERT_TRUE(wait_for_app_focus());
    // Set-up built the window once at the ticket "first"; every step below starts from the state
    // the one before it left.
    ASSERT_EQ(app_builds(), 1u);

    // One row per opening: rebuilt says whether the build count rises by one, err is the captured
    // stderr, remembered the loopback address afterwards.
    struct Step {
        const char* name;
        std::function<void()> prepare;
        bool rebuilt;
        std::string err;
        std::string result;  // the error open_app_window gives, empty for success
        std::optional<std::string> remembered;
        std::string shows;  // the window's address afterwards
    };
    const std::string rebuild =
        "[desktop] Loopback-Adresse hat gewechselt, Fenster wird neu gebaut\n";
    // Traced: the third step writes port 4200, which differs from the remembered 4100, so it
    // rebuilds and remembers 4200; the fourth destroys the window with no hand-off, builds at the
    // plain origin and forgets the address; the fifth then counts a hand-off appearing as a
    // change.
    const std::vector<Step> steps{
        {"hand-off equal: reuse", [] {}, false, "", "", "http://127.0.0.1:4100/",
         "https://web.example/desktop-unlock?ticket=first"},
        {"no hand-off: reuse", [&] { remove_handoff(); }, false, "", "", "http://127.0.0.1:4100/",
         "https://web.example/desktop-unlock?ticket=first"},
        {"hand-off changed: rebuild", [&] { write_handoff("http://127.0.0.1:4200/", "second"); },
         true, rebuild, "", "http://127.0.0.1:4200/",
         "https://web.example/desktop-unlock?ticket=second"},
        {"no window, no hand-off: build",
         [&] {
             remove_handoff();
             // An ASSERT inside the lambda only leaves the lambda, not the test.
             ASSERT_TRUE(app().get_window("app")->destroy());
         },
         true, "", "", std::nullopt, "https://web.example/"},
        {"hand-off appears, nothing remembered: rebuild",
         [&] { write_handoff("http://127.0.0.1:4200/", "third"); }, true, rebuild, "",
         "http://127.0.0.1:4200/", "https://web.example/desktop-unlock?ticket=third"},
        {"unminimizing fails: rebuild", [&] { backend().fail(Operation::unminimize, "kaputt"); },
         true, "[desktop] Fenster liess sich nicht zeigen, wird neu gebaut: kaputt\n", "",
         "http://127.0.0.1:4200/", "https://web.example/desktop-unlock?ticket=third"},
        {"showing fails: the rebuild fails too",
         [&] {
             // The unminimize failure is cleared first so that only showing fails; the rebuild
             // shows too and fails, so the opening returns that error although a build is still
             // counted.
             backend().clear_failure(Operation::unminimize);
             backend().fail(Operation::show, "unsichtbar");
         },
         true, "[desktop] Fenster liess sich nicht zeigen, wird neu gebaut: unsichtbar\n",
         "Fenster zeigen: unsichtbar", "http://127.0.0.1:4200/",
         "https://web.example/desktop-unlock?ticket=third"},
        {"creating fails",
         [&] {
             // Creating fails on a destroyed window: nothing is counted, no window remains to show
             // an address, and the remembered address stays.
             backend().clear_failure(Operation::show);
             backend().fail(Operation::create_window, "WebView2 fehlt");
             ASSERT_TRUE(app().get_window("app")->destroy());
         },
         false, "", "Fenster: WebView2 fehlt", "http://127.0.0.1:4200/", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.prepare();
        const std::size_t builds = app_builds();
        Result<void> opened;
        std::string err;
        {
            StderrCapture capture;
            opened = open_app_window(app());
            err = capture.text();
        }
        // A success is compared as an empty string.
        EXPECT_EQ(opened ? std::string() : opened.error(), step.result);
        EXPECT_EQ(err, step.err);
        EXPECT_EQ(app_builds(), builds + (step.rebuilt ? 1 : 0));
        EXPECT_EQ(state().last_loopback_url.get(), step.remembered);
        const auto window = app_window();
        EXPECT_EQ(window ? window->url : std::string(), step.shows);
    }
}

// A window at a guest terminal page is sent to the root when opened from the tray, to the link's
// path when opened by a link, and left alone when the page is not below /terminal/guest/.
TEST_F(AppWindowTest, GuestTerminalGoesToTheRootFromTheTrayButToTheLinksPath) {
    pair_without_connector();
    store_web_url("https://web.example/");
    write_handoff("http://127.0.0.1:4100/", std::nullopt);
    start();
    ASSERT_TRUE(wait_for_app_focus());

    struct Case {
        const char* name;
        std::string page;
        std::function<void()> open;
        std::string shows;
    };
    const std::vector<Case> cases{
        {"tray", "https://web.example/terminal/guest/abc",
         [&] { backend().select_tray_item("open"); }, "https://web.example/"},
        {"link", "https://web.example/terminal/guest/abc",
         [&] { spawn_open_app_window_at(app(), "/boxes/7?tab=files"); },
         "https://web.example/boxes/7?tab=files"},
        {"no guest terminal", "https://web.example/terminal/guest",
         [&] { spawn_open_app_window(app()); }, "https://web.example/terminal/guest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(backend().request_navigation("app", c.page));
        ASSERT_TRUE(backend().request_close("app"));  // hidden, not gone
        backend().select_tray_item("pair");           // the focus goes to window `main`
        // The window starts unfocused, so regaining focus proves this opening reached it.
        ASSERT_FALSE(app_window()->focused);
        c.open();
        ASSERT_TRUE(wait_for_app_focus());
        const WindowRecord window = *app_window();
        EXPECT_EQ(window.url, c.shows);
        EXPECT_TRUE(window.visible);
    }
    // Each of the three reopenings reused the one window.
    EXPECT_EQ(app_builds(), 1u);
}

// With an empty web URL the target /x cannot be resolved: this is only reported, and the opening
// still succeeds and shows the hidden window.
TEST_F(AppWindowTest, UnusableTargetOfAReusedWindowIsReportedAndTheWindowIsShown) {
    pair_without_connector();
    write_handoff("http://127.0.0.1:4100/", std::nullopt);
    start();
    ASSERT_TRUE(wait_for_app_focus());
    ASSERT_TRUE(backend().request_close("app"));

    store_web_url("");
    StderrCapture err;
    EXPECT_TRUE(open_app_window(app(), "/x"));
    EXPECT_EQ(err.text(), "[desktop] Ziel /x unbrauchbar: relative URL without a base\n");
    EXPECT_TRUE(app_window()->visible);

    store_web_url(WEB);
    // A refused navigation is reported with the full address, and the opening still succeeds.
    backend().fail(Operation::navigate, "abgelehnt");
    EXPECT_TRUE(open_app_window(app(), "/y"));
    EXPECT_EQ(err.text(),
              "[desktop] Ziel /x unbrauchbar: relative URL without a base\n"
              "[desktop] Fenster nicht auf https://web.example/y gebracht: abgelehnt\n");
    // Neither failure leads to a rebuild.
    EXPECT_EQ(app_builds(), 1u);
}

}  // namespace
}  // namespace korvane::testing
