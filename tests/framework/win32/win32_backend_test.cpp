// The Win32 backend under Wine on a display of its own, against the stand-in WebView2 runtime:
// real windows and a real message loop; the runtime's part (environments, web views, the page
// and the network) is played by the stand-in, loaded by name in place of the SDK's loader.
//
// These are the cases of the desktop backend's contract (tests/e2e/backend_test.cpp on GTK)
// that the Win32 backend has, told through the stand-in's record instead of a page that runs.

// The other Windows headers need the types of windows.h before them.
// clang-format off
#include <windows.h>
// clang-format on

#include "framework/win32/win32_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/win32/session_end.hpp"
#include "recording_events.hpp"
#include "single_instance_probe.hpp"
#include "support/message_pump.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/webview2_standin.hpp"
#include "support/windows_text.hpp"

namespace korvane::testing {
namespace {

using framework::WindowSettings;
using framework::WindowSpec;
using framework::WindowUrl;
using nlohmann::json;

json standin_state() {
    char* text = standin_record();
    auto state = json::parse(text);
    CoTaskMemFree(text);
    return state;
}

// The windows of the backend's class on this thread.
std::vector<HWND> program_windows(const wchar_t* class_name = L"korvane-window") {
    struct Found {
        const wchar_t* class_name;
        std::vector<HWND> windows;
    } found{class_name, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration's own pointer
            auto& wanted = *reinterpret_cast<Found*>(data);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == wanted.class_name) {
                wanted.windows.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

class Win32BackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("KORVANE_HOME", utf8(home_.path().wstring()));
        first_view_ = standin_state().value("web_views", json::array()).size();
        first_environment_ = standin_state().value("environments", json::array()).size();
        backend_ = std::make_unique<framework::win32::Win32Backend>("webview2_standin.dll");
        backend_->attach(events_);
    }

    void TearDown() override {
        backend_->cleanup();
        pump_messages();
        EXPECT_EQ(standin_live_objects(), 0) << "every object of the runtime is released";
        EXPECT_TRUE(program_windows().empty()) << "the clean-up destroys every window";
        EXPECT_TRUE(program_windows(L"KorvaneNotifyIcon").empty()) << "and the tray";
    }

    // Runs the test's body in the backend's loop on this thread, then ends the loop.
    void in_loop(const std::function<void()>& body) {
        backend_->run_loop([&] {
            body();
            backend_->quit_loop();
        });
    }

    static WindowSettings settings(std::string label) {
        WindowSettings made;
        made.label = std::move(label);
        made.title = "Probe";
        made.inner_size = {640, 480};
        return made;
    }

    // Creates the window and waits until its web view has loaded its first page.
    void create(const WindowSettings& wanted, const std::string& script = "/* page */") {
        const auto views = web_views().size();
        ASSERT_TRUE(backend_->create_window(WindowSpec{wanted, script, std::nullopt}));
        ASSERT_TRUE(pump_until([&] {
            const auto now = web_views();
            return now.size() > views && now.back().contains("navigation_starts");
        })) << standin_state().dump();
    }

    // The stand-in's web views and environments made in this test.
    json web_views() const {
        const json all = standin_state().value("web_views", json::array());
        return json(
            std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(first_view_), all.end()));
    }
    json environments() const {
        const json all = standin_state().value("environments", json::array());
        return json(std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(first_environment_),
                                      all.end()));
    }
    // The stand-in's index of this test's web view `view`.
    int view(std::size_t index = 0) const { return static_cast<int>(first_view_ + index); }
    HWND window_of(std::size_t index = 0) const {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the record keeps the handle as a number
        return reinterpret_cast<HWND>(web_views()[index]["parent_window"].get<std::uintptr_t>());
    }

    TempDir home_;
    ScopedEnv env_;
    RecordingEvents events_;
    std::unique_ptr<framework::win32::Win32Backend> backend_;
    std::size_t first_view_ = 0;
    std::size_t first_environment_ = 0;
};

TEST_F(Win32BackendTest, WindowIsShownWithItsTitleAndSizeAndTheWebViewFillsIt) {
    in_loop([&] {
        auto wanted = settings("main");
        wanted.title = "Korvane Prüfung";
        create(wanted, "window.probe = 1;");
        const HWND window = window_of();
        EXPECT_TRUE(IsWindowVisible(window));
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        EXPECT_EQ(std::wstring(title), L"Korvane Prüfung");
        const double scale = GetDpiForWindow(window) / 96.0;
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, std::lround(640 * scale));
        EXPECT_EQ(client.bottom, std::lround(480 * scale));

        const json view = web_views()[0];
        EXPECT_EQ(view["bounds"], json({0, 0, client.right, client.bottom}));
        EXPECT_EQ(view["visible"], true);
        EXPECT_EQ(view["navigations"],
                  json::parse(R"([{"uri": "https://app.localhost/index.html"}])"));
        ASSERT_EQ(view["scripts"].size(), 1U);
        const std::string script = view["scripts"][0]["script"];
        EXPECT_NE(script.find("__KORVANE_IPC__"), std::string::npos);
        EXPECT_LT(script.find("__KORVANE_IPC__"), script.find("window.probe = 1;"))
            << "the transport runs before the page scripts";
        EXPECT_EQ(events_.navigations,
                  (std::vector<std::string>{"main app://localhost/index.html"}))
            << "asked once, in the framework's form";
        EXPECT_EQ(backend_->current_url("main").value(), "app://localhost/index.html");
        const auto geometry = backend_->geometry("main").value();
        EXPECT_EQ(geometry.width, 640U);
        EXPECT_EQ(geometry.height, 480U);

        const json environment = environments()[0];
        EXPECT_EQ(environment["additional_browser_arguments"], "");
        EXPECT_EQ(environment["user_data_folder"], utf8((home_ / "webview" / "default").wstring()));

        // The web view follows the window's client area.
        SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
        GetClientRect(window, &client);
        EXPECT_EQ(web_views()[0]["bounds"], json({0, 0, client.right, client.bottom}));
    });
}

TEST_F(Win32BackendTest, AWindowGoesWhereItsGeometrySaysOrToTheMiddleOfTheScreen) {
    in_loop([&] {
        const double scale = GetDpiForSystem() / 96.0;
        const framework::WindowGeometry kept{.x = 100, .y = 120, .width = 500, .height = 400};
        auto placed = settings("placed");
        placed.title = "Gesetzt";
        placed.centered = true;  // the window-state plugin's geometry comes first
        ASSERT_TRUE(backend_->create_window(WindowSpec{placed, "", kept}));
        EXPECT_EQ(backend_->geometry("placed").value(), kept);
        RECT outer{};
        GetWindowRect(FindWindowW(L"korvane-window", L"Gesetzt"), &outer);
        EXPECT_EQ(outer.left, std::lround(100 * scale));
        EXPECT_EQ(outer.top, std::lround(120 * scale));

        auto centered = settings("centered");
        centered.title = "Mitte";
        centered.centered = true;
        ASSERT_TRUE(backend_->create_window(WindowSpec{centered, "", std::nullopt}));
        const auto geometry = backend_->geometry("centered").value();
        EXPECT_EQ(geometry.width, 640U);
        EXPECT_EQ(geometry.height, 480U);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(FindWindowW(L"korvane-window", L"Mitte"), &outer);
        EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
        EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);
    });
}

TEST_F(Win32BackendTest, AHiddenWindowThatLoadsWhenShownMakesItsWebViewThen) {
    in_loop([&] {
        auto wanted = settings("main");
        wanted.visible = false;
        wanted.load_when_shown = true;
        ASSERT_TRUE(backend_->create_window(WindowSpec{wanted, "", std::nullopt}));
        bool ran = false;
        ASSERT_TRUE(backend_->post([&] { ran = true; }));
        ASSERT_TRUE(pump_until([&] { return ran; }));
        EXPECT_TRUE(environments().empty()) << "no environment before it is shown";
        EXPECT_TRUE(web_views().empty());
        ASSERT_EQ(program_windows().size(), 1U);
        EXPECT_FALSE(IsWindowVisible(program_windows()[0]));

        ASSERT_TRUE(backend_->show("main"));
        ASSERT_TRUE(pump_until(
            [&] { return web_views().size() == 1 && web_views()[0].contains("navigations"); }));
        EXPECT_EQ(web_views()[0]["navigations"][0]["uri"], "https://app.localhost/index.html");
    });
}

TEST_F(Win32BackendTest, PageMessagesCarryTheWebViewsOwnAddressAndTheirRepliesReachThePage) {
    struct Case {
        const wchar_t* page;  // where the web view is; none: the local page it loaded first
        std::string page_address;
    };
    const Case cases[] = {{nullptr, "app://localhost/index.html"},
                          {L"https://remote.test/start?x=1", "https://remote.test/start?x=1"}};
    in_loop([&] {
        create(settings("main"));
        std::size_t replies = 0;
        for (const auto& [page, page_address] : cases) {
            if (page != nullptr) {
                ASSERT_EQ(standin_start_navigation(view(), page, TRUE), S_OK);
            }
            events_.messages.clear();
            // The message names another origin: the backend goes by the web view's own.
            ASSERT_EQ(standin_send_web_message(
                          view(), L"https://app.localhost",
                          L"{\"id\":7,\"request\":\"{\\\"command\\\":\\\"echo\\\"}\"}"),
                      S_OK);
            ASSERT_EQ(events_.messages.size(), 1U);
            EXPECT_EQ(events_.messages[0].label, "main");
            EXPECT_EQ(events_.messages[0].page_address, page_address);
            EXPECT_EQ(events_.messages[0].request, R"({"command":"echo"})");
            // Answered from another thread, delivered on the main thread.
            std::thread([reply = events_.messages[0].reply] { reply(R"({"value":"ä"})"); }).join();
            ++replies;
            ASSERT_TRUE(pump_until(
                [&] { return web_views()[0].value("posted", json::array()).size() == replies; }));
            EXPECT_EQ(web_views()[0]["posted"].back(),
                      json({{"json", R"({"id":7,"reply":"{\"value\":\"ä\"}"})"}}));
        }
    });
}

TEST_F(Win32BackendTest, MessagesThatAreNotTheTransportsAndRepliesToAnotherOriginGoNowhere) {
    in_loop([&] {
        create(settings("main"));
        for (const wchar_t* other : {L"\"hallo\"", L"{\"id\":-1,\"request\":\"x\"}",
                                     L"{\"id\":1,\"request\":{}}", L"{\"request\":\"x\"}"}) {
            ASSERT_EQ(standin_send_web_message(view(), L"https://app.localhost", other), S_OK);
        }
        EXPECT_TRUE(events_.messages.empty());

        ASSERT_EQ(standin_send_web_message(view(), L"https://app.localhost",
                                           L"{\"id\":1,\"request\":\"r\"}"),
                  S_OK);
        ASSERT_EQ(events_.messages.size(), 1U);
        // A navigation that is refused leaves the page that asked.
        ASSERT_EQ(standin_start_navigation(view(), L"https://blocked.test/", TRUE), S_OK);
        events_.messages[0].reply("noch da");
        ASSERT_EQ(web_views()[0]["posted"].size(), 1U);
        ASSERT_EQ(standin_send_web_message(view(), L"https://app.localhost",
                                           L"{\"id\":2,\"request\":\"r\"}"),
                  S_OK);
        ASSERT_EQ(events_.messages.size(), 2U);
        ASSERT_EQ(standin_start_navigation(view(), L"https://remote.test/", FALSE), S_OK);
        events_.messages[1].reply("geheim");
        pump_messages();
        EXPECT_EQ(web_views()[0]["posted"].size(), 1U)
            << "the local page that asked is gone, and the remote one gets nothing of it";
    });
}

TEST_F(Win32BackendTest, NavigationsTheFrameworkRefusesDoNotStart) {
    in_loop([&] {
        create(settings("main"));
        // The page's own navigation, cancelled.
        ASSERT_EQ(standin_start_navigation(view(), L"https://blocked.test/", TRUE), S_OK);
        EXPECT_EQ(web_views()[0]["navigation_starts"].back()["cancelled"], true);
        EXPECT_EQ(web_views()[0]["source"], "https://app.localhost/index.html");
        // The program's own, not even given to the web view.
        ASSERT_TRUE(backend_->navigate("main", url::parse("https://blocked.test/two").value()));
        pump_messages();
        EXPECT_EQ(web_views()[0]["navigations"].size(), 1U);
        // One that is let go, asked once.
        ASSERT_TRUE(backend_->navigate("main", url::parse("https://korvane.test/").value()));
        ASSERT_TRUE(
            pump_until([&] { return web_views()[0]["source"] == "https://korvane.test/"; }));
        EXPECT_EQ(events_.navigations,
                  (std::vector<std::string>{
                      "main app://localhost/index.html", "main https://blocked.test/",
                      "main https://blocked.test/two", "main https://korvane.test/"}));
    });
}

TEST_F(Win32BackendTest, ANewWindowRequestIsReportedAndHandledWithNoWindow) {
    in_loop([&] {
        create(settings("main"));
        ASSERT_EQ(standin_request_new_window(view(), L"https://app.localhost/popup.html", TRUE),
                  S_OK);
        const json asked = web_views()[0]["new_windows"][0];
        EXPECT_EQ(asked["answer"], "answered");
        EXPECT_EQ(asked["handled"], true);
        EXPECT_EQ(asked["new_window"], false);
        EXPECT_EQ(events_.new_windows,
                  (std::vector<std::string>{"main app://localhost/popup.html"}));
        EXPECT_EQ(program_windows().size(), 1U);
    });
}

TEST_F(Win32BackendTest, LocalContentIsServedWithItsHeadersToLocalPagesOnly) {
    in_loop([&] {
        create(settings("main"));
        ASSERT_EQ(standin_request_resource(view(), L"https://app.localhost/assets/a.js?v=2", L"GET",
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT),
                  S_OK);
        json served = web_views()[0]["resources"].back();
        EXPECT_EQ(served["answer"], "response");
        EXPECT_EQ(served["response"], json::parse(R"({"status": 200, "reason": "OK",
            "headers": [["Content-Type", "text/html"], ["Content-Security-Policy", "default-src 'self'"]],
            "body": "<p>lokal</p>"})"));
        EXPECT_EQ(events_.local_paths, (std::vector<std::string>{"/assets/a.js"}));

        // Another port of the host is the network's: the filter does not catch it.
        ASSERT_EQ(standin_request_resource(view(), L"https://app.localhost:8443/x", L"GET",
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT),
                  S_OK);
        EXPECT_EQ(web_views()[0]["resources"].back()["answer"], "network");

        // A remote page gets none of it, as a resource or in a frame; its own navigation to
        // the local page does.
        ASSERT_EQ(standin_start_navigation(view(), L"https://remote.test/", TRUE), S_OK);
        for (const auto context : {COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT}) {
            ASSERT_EQ(standin_request_resource(view(), L"https://app.localhost/index.html", L"GET",
                                               context),
                      S_OK);
            served = web_views()[0]["resources"].back();
            EXPECT_EQ(served["response"]["status"], 403);
            EXPECT_EQ(served["response"]["body"], "Forbidden");
        }
        EXPECT_EQ(events_.local_paths.size(), 1U);
        ASSERT_EQ(standin_start_navigation(view(), L"https://app.localhost/index.html", TRUE),
                  S_OK);
        ASSERT_EQ(standin_request_resource(view(), L"https://app.localhost/index.html", L"GET",
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
                  S_OK);
        EXPECT_EQ(web_views()[0]["resources"].back()["response"]["status"], 200);
    });
}

TEST_F(Win32BackendTest, AWindowWithAnotherProxyGetsAnEnvironmentOfItsOwn) {
    in_loop([&] {
        create(settings("main"));
        auto proxied = settings("app");
        proxied.proxy = url::parse("http://127.0.0.1:3128").value();
        create(proxied);
        auto same = settings("third");
        same.proxy = url::parse("http://127.0.0.1:3128/").value();
        create(same);
        auto socks = settings("fourth");
        socks.proxy = url::parse("socks5://Proxy.test").value();
        create(socks);

        const json made = environments();
        ASSERT_EQ(made.size(), 3U) << made.dump();
        EXPECT_EQ(made[0]["additional_browser_arguments"], "");
        EXPECT_EQ(made[1]["additional_browser_arguments"], "--proxy-server=http://127.0.0.1:3128");
        EXPECT_EQ(made[2]["additional_browser_arguments"],
                  "--proxy-server=socks5://Proxy.test:1080");
        EXPECT_NE(made[0]["user_data_folder"], made[1]["user_data_folder"]);
        EXPECT_NE(made[1]["user_data_folder"], made[2]["user_data_folder"]);
        const json views = web_views();
        EXPECT_EQ(views[1]["environment"], views[2]["environment"]) << "one environment per proxy";
        EXPECT_NE(views[0]["environment"], views[1]["environment"]);
    });
}

TEST_F(Win32BackendTest, AProxyOfAnotherSchemeRefusesTheWindow) {
    in_loop([&] {
        auto wanted = settings("app");
        wanted.proxy = url::parse("ftp://127.0.0.1:2121").value();
        const auto made = backend_->create_window(WindowSpec{wanted, "", std::nullopt});
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(),
                  "Proxy ftp://127.0.0.1:2121/ nicht unterstuetzt: nur http und socks5");
        EXPECT_TRUE(environments().empty());
        EXPECT_TRUE(program_windows().empty());
    });
}

TEST_F(Win32BackendTest, TheProxysChallengeIsAnsweredOnceAndOnlyWhereSignInIsAttached) {
    in_loop([&] {
        auto wanted = settings("app");
        wanted.proxy = url::parse("http://127.0.0.1:3128").value();
        ASSERT_TRUE(backend_->create_window(WindowSpec{wanted, "", std::nullopt}));
        ASSERT_TRUE(backend_->attach_authentication("app")) << "before the web view is there";
        auto plain = settings("main");
        plain.proxy = wanted.proxy;
        create(plain);
        ASSERT_EQ(web_views().size(), 2U);

        const auto challenge = L"Basic realm=\"Korvane Proxy\"";
        ASSERT_EQ(
            standin_request_basic_authentication(view(0), L"http://127.0.0.1:3128", challenge),
            S_OK);
        json asked = web_views()[0]["authentications"].back();
        EXPECT_EQ(asked["answer"], "answered");
        EXPECT_EQ(asked["user_name"], "anna");
        EXPECT_EQ(asked["password"], "geheim");
        ASSERT_EQ(events_.authentications.size(), 1U);
        const auto& request = events_.authentications[0].request;
        EXPECT_TRUE(request.for_proxy);
        EXPECT_EQ(request.host, "127.0.0.1");
        EXPECT_EQ(request.port, 3128);
        EXPECT_EQ(request.realm, "Korvane Proxy");

        // Asked again, the credentials were refused: they are not given twice.
        ASSERT_EQ(
            standin_request_basic_authentication(view(0), L"http://127.0.0.1:3128", challenge),
            S_OK);
        EXPECT_EQ(web_views()[0]["authentications"].back()["user_name"], "");
        // A server's challenge is the server's, and the window without sign-in asks no one.
        ASSERT_EQ(standin_request_basic_authentication(view(0), L"https://site.test/private",
                                                       L"Basic realm=\"site\""),
                  S_OK);
        EXPECT_FALSE(events_.authentications.back().request.for_proxy);
        EXPECT_EQ(events_.authentications.back().request.port, 443);
        EXPECT_EQ(web_views()[0]["authentications"].back()["user_name"], "");
        ASSERT_EQ(
            standin_request_basic_authentication(view(1), L"http://127.0.0.1:3128", challenge),
            S_OK);
        EXPECT_EQ(events_.authentications.size(), 2U);
        EXPECT_EQ(web_views()[1]["authentications"].back()["user_name"], "");
    });
}

TEST_F(Win32BackendTest, SignInOnARuntimeWithoutItFails) {
    standin_offer_web_view_version(9);
    in_loop([&] {
        create(settings("app"));
        const auto attached = backend_->attach_authentication("app");
        ASSERT_FALSE(attached);
        EXPECT_EQ(attached.error(), "die WebView2-Laufzeit ist zu alt fuer die Anmeldung am Proxy");
    });
    standin_offer_web_view_version(10);
}

TEST_F(Win32BackendTest, AnEventIsDeliveredToThePagesDispatcher) {
    in_loop([&] {
        create(settings("main"));
        ASSERT_TRUE(backend_->deliver_event("main", "korvane://paired", R"({"box":"ä"})"));
        EXPECT_EQ(
            web_views()[0]["executed"].back(),
            R"(window.__KORVANE_DISPATCH__ && window.__KORVANE_DISPATCH__("korvane://paired", {"box":"ä"});)");
    });
}

TEST_F(Win32BackendTest, AFailedWebViewFailsTheWindowsNextLoad) {
    in_loop([&] {
        standin_fail_next(STANDIN_CONTROLLER, E_ACCESSDENIED);
        ASSERT_TRUE(backend_->create_window(WindowSpec{settings("main"), "", std::nullopt}));
        ASSERT_TRUE(pump_until([&] {
            auto navigated =
                backend_->navigate("main", url::parse("https://korvane.test/").value());
            return !navigated &&
                   navigated.error().starts_with("WebView2-Ansicht nicht erstellt: ") &&
                   navigated.error().ends_with("(0x80070005)");
        }));
    });
}

TEST(Win32BackendLoader, AMissingLoaderRefusesTheWindow) {
    RecordingEvents events;
    framework::win32::Win32Backend backend("kein-webview2.dll");
    backend.attach(events);
    backend.run_loop([&] {
        auto wanted = WindowSettings{};
        wanted.label = "main";
        const auto made = backend.create_window(WindowSpec{wanted, "", std::nullopt});
        ASSERT_FALSE(made);
        EXPECT_TRUE(made.error().find("kein-webview2.dll nicht geladen: ") != std::string::npos)
            << made.error();
        EXPECT_TRUE(program_windows().empty());
        backend.quit_loop();
    });
}

TEST_F(Win32BackendTest, ACloseRequestKeepsTheWindowOrDestroysAndReportsIt) {
    in_loop([&] {
        create(settings("main"));
        const HWND window = window_of();
        events_.keep_on_close = true;
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_TRUE(events_.destroyed.empty());
        events_.keep_on_close = false;
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(events_.close_requests, (std::vector<std::string>{"main", "main"}));
        EXPECT_EQ(events_.destroyed, (std::vector<std::string>{"main"}));
        EXPECT_EQ(web_views()[0]["closed"], true);
        EXPECT_FALSE(backend_->show("main")) << "the label is free";
        create(settings("main"));
    });
}

TEST_F(Win32BackendTest, WindowStatesFollowTheCalls) {
    in_loop([&] {
        create(settings("main"));
        const HWND window = window_of();
        // The web view is told whether anyone sees it.
        const auto web_view_visible = [&] { return web_views()[0]["visible"].get<bool>(); };
        ASSERT_TRUE(backend_->hide("main"));
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_FALSE(web_view_visible());
        ASSERT_TRUE(backend_->show("main"));
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(web_view_visible());
        ASSERT_TRUE(backend_->minimize("main"));
        EXPECT_TRUE(IsIconic(window));
        EXPECT_FALSE(web_view_visible());
        ASSERT_TRUE(backend_->unminimize("main"));
        EXPECT_FALSE(IsIconic(window));
        EXPECT_TRUE(web_view_visible());
        ASSERT_TRUE(backend_->toggle_maximize("main"));
        EXPECT_TRUE(backend_->is_maximized("main").value());
        ASSERT_TRUE(backend_->toggle_maximize("main"));
        EXPECT_FALSE(backend_->is_maximized("main").value());

        // Focus brings a minimised window back, to the front.
        create(settings("other"));
        ASSERT_TRUE(backend_->minimize("main"));
        ASSERT_TRUE(backend_->set_focus("main"));
        EXPECT_FALSE(IsIconic(window));
        EXPECT_EQ(GetForegroundWindow(), window);
    });
}

TEST_F(Win32BackendTest, PostedTasksRunInOrderAndThoseLeftAtTheEndAreDropped) {
    constexpr int POSTS = 20000;  // beyond Windows' 10,000 posted messages per thread
    std::vector<int> ran;
    auto kept = std::make_shared<int>(0);
    backend_->run_loop([&] {
        std::thread poster([&] {
            for (int i = 0; i < POSTS; ++i) {
                ASSERT_TRUE(backend_->post([&ran, i] { ran.push_back(i); }));
            }
            ASSERT_TRUE(backend_->post([&] { backend_->quit_loop(); }));
            ASSERT_TRUE(backend_->post([kept] { ++*kept; }));
        });
        poster.join();  // the main thread runs none of them meanwhile
    });
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(POSTS));
    for (int i = 0; i < POSTS; ++i) {
        ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(*kept, 0) << "the task after the quit did not run";
    EXPECT_EQ(kept.use_count(), 1) << "and was let go";
    EXPECT_FALSE(backend_->post([] {}));
}

TEST_F(Win32BackendTest, TheSessionsEndAsksTheProgramToQuit) {
    in_loop([&] {
        const auto windows = program_windows(framework::win32::SESSION_END_CLASS);
        ASSERT_EQ(windows.size(), 1U);
        EXPECT_EQ(SendMessageW(windows[0], WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        SendMessageW(windows[0], WM_ENDSESSION, FALSE, 0);
        EXPECT_EQ(events_.quit_requests, 0) << "asked, or called off, it goes on";
        SendMessageW(windows[0], WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        EXPECT_EQ(events_.quit_requests, 1);
    });
}

TEST_F(Win32BackendTest, TheCleanUpReleasesEveryObjectAndReportsNoWindow) {
    in_loop([&] {
        create(settings("main"));
        auto proxied = settings("app");
        proxied.proxy = url::parse("http://127.0.0.1:3128").value();
        create(proxied);
        ASSERT_TRUE(backend_->attach_authentication("app"));
        EXPECT_GT(standin_live_objects(), 0);
        backend_->cleanup();
        pump_messages();
        EXPECT_EQ(standin_live_objects(), 0);
        EXPECT_TRUE(program_windows().empty());
        EXPECT_TRUE(events_.destroyed.empty());
        const json views = web_views();
        EXPECT_EQ(views[0]["closed"], true);
        EXPECT_EQ(views[1]["closed"], true);
    });
}

TEST_F(Win32BackendTest, TheTraysChoicesAndADialogsAnswerReachTheProgram) {
    in_loop([&] {
        framework::Menu menu;
        menu.entries.push_back(
            framework::MenuEntry::of(framework::MenuItem::item("count", "Zaehler 0", true)));
        menu.entries.push_back(framework::MenuEntry::quit("Beenden"));
        const auto icon = framework::Image::from_rgba(
            16, 16, std::vector<std::uint8_t>(std::size_t{16} * 16 * 4, 255));
        ASSERT_TRUE(backend_->create_tray({"tray", icon.value(), "Korvane", menu, true}));
        const auto trays = program_windows(L"KorvaneNotifyIcon");
        ASSERT_EQ(trays.size(), 1U);
        // The menu reports a choice by its entry's number: the item first, then Quit.
        SendMessageW(trays[0], WM_COMMAND, 1, 0);
        SendMessageW(trays[0], WM_COMMAND, 2, 0);
        EXPECT_EQ(events_.menu_items, (std::vector<std::string>{"count"}));
        EXPECT_EQ(events_.quit_requests, 1);
        EXPECT_TRUE(backend_->set_menu_item_caption("count", "Zaehler 1"));
        EXPECT_EQ(backend_->set_menu_item_caption("missing", "x").error(),
                  "kein Menueeintrag missing");

        std::optional<bool> answer;
        backend_->show_message({.title = "Frage",
                                .message = "Weiter?",
                                .kind = framework::MessageKind::info,
                                .buttons = framework::MessageButtons::ok_cancel},
                               [&](bool ok) {
                                   EXPECT_TRUE(backend_->is_main_thread());
                                   answer = ok;
                               });
        HWND box = nullptr;
        ASSERT_TRUE(
            pump_until([&] { return (box = FindWindowW(L"#32770", L"Frage")) != nullptr; }));
        SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
    });
    // The loop's end leaves the tray in place; the clean-up takes it away (TearDown).
    EXPECT_EQ(program_windows(L"KorvaneNotifyIcon").size(), 1U);
}

TEST_F(Win32BackendTest, ASecondLaunchHandsItsArgumentsToTheProgramOnItsThread) {
    const std::string app_id = "korvane-backend-test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(backend_->acquire_single_instance(app_id, {"korvane-desktop"}));
    const auto folder = home_ / "anderswo";
    std::filesystem::create_directories(folder);
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    const auto probe = std::filesystem::path(own).parent_path() / "single_instance_probe.exe";
    in_loop([&] {
        std::wstring command_line =
            L"\"" + probe.native() + L"\" " + utf16(app_id) + L" korvane://pair?code=1";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION launched{};
        ASSERT_TRUE(CreateProcessW(probe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, folder.c_str(), &startup, &launched));
        // The hand-over waits for this thread's loop.
        EXPECT_TRUE(pump_until([&] {
            return WaitForSingleObject(launched.hProcess, 0) == WAIT_OBJECT_0 &&
                   !events_.launches.empty();
        }));
        DWORD code = 0;
        GetExitCodeProcess(launched.hProcess, &code);
        CloseHandle(launched.hThread);
        CloseHandle(launched.hProcess);
        EXPECT_EQ(code, static_cast<DWORD>(PROBE_HANDED_OVER));
        ASSERT_EQ(events_.launches.size(), 1U);
        EXPECT_EQ(events_.launches[0].first,
                  (std::vector<std::string>{utf8(probe.native()), "korvane://pair?code=1"}));
        EXPECT_EQ(events_.launches[0].second, folder);
    });
    backend_->release_single_instance();
}

TEST_F(Win32BackendTest, AWindowShowsTheIconOfItsSettings) {
    in_loop([&] {
        auto wanted = settings("main");
        wanted.icon = framework::Image::from_rgba(
                          32, 32, std::vector<std::uint8_t>(std::size_t{32} * 32 * 4, 200))
                          .value();
        create(wanted);
        EXPECT_NE(SendMessageW(window_of(), WM_GETICON, ICON_BIG, 0), 0);
        create(settings("plain"));
        EXPECT_EQ(SendMessageW(window_of(1), WM_GETICON, ICON_BIG, 0), 0);
    });
}

}  // namespace
}  // namespace korvane::testing
