// The desktop backend in a real desktop session: the probe program (backend-app/) with its
// probe page, the program's permission table and policy, driven through the accessibility
// tree and the tray as a person would.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "support/accessibility.hpp"
#include "support/desktop_session.hpp"

#ifndef BACKEND_PROBE
#error "BACKEND_PROBE must name the probe program"
#endif

namespace korvane::testing {
namespace {

constexpr std::string_view PROGRAM = "backend-probe";

class BackendTest : public ::testing::Test {
  protected:
    Child& start_probe(const std::vector<std::string>& args = {}) {
        return desktop.start(BACKEND_PROBE, args);
    }

    // Starts the probe and waits until its page script has run: the page's button and the
    // listener for a second launch exist only from then on, while the static page shows before.
    void start_probe_page() {
        start_probe();
        expect_shown("Echo Hallo aus main, lokal true");
    }

    // Waits until the probe shows the words; a failure shows what it showed instead.
    void expect_shown(const std::string& words) {
        std::string seen;
        EXPECT_TRUE(wait_for_words(std::string(PROGRAM), words, SHOWN_WITHIN, &seen))
            << "not shown: " << words << "\nshown:\n"
            << seen;
    }

    DesktopSession desktop;
};

TEST_F(BackendTest, LocalPageRunsOnlyItsHashedScriptAndReachesTheProgram) {
    start_probe();
    // The module script (crossorigin, hash in the policy) ran and its call reached the
    // program as local content of window main; the page's inline script was refused.
    expect_shown("Echo Hallo aus main, lokal true");
    expect_shown("Inline-Skript gesperrt");
}

TEST_F(BackendTest, SecondLaunchHandsItsArgumentsToTheFirstAndEnds) {
    start_probe_page();
    expect_shown("Kein zweiter Start");
    const auto folder = desktop.dir / "anderswo";
    std::filesystem::create_directories(folder);
    Child& second = desktop.start(BACKEND_PROBE, {"korvane://pair?code=1"}, folder);
    const auto ended = DesktopSession::wait_end(second, SHOWN_WITHIN);
    ASSERT_TRUE(ended) << "the second process did not end";
    EXPECT_TRUE(ended->success()) << ended->text();
    expect_shown(std::string("Zweiter Start: ") + BACKEND_PROBE + " korvane://pair?code=1 in " +
                 folder.string());
    EXPECT_EQ(Snapshot(std::string(PROGRAM)).count("frame"), 1U) << "a second window appeared";
}

TEST_F(BackendTest, ConfirmationIsANativeQuestionWhoseAnswerReachesThePage) {
    start_probe_page();
    ASSERT_TRUE(activate(std::string(PROGRAM), "push button", "Fragen", SHOWN_WITHIN));
    expect_shown("Weitermachen?");
    ASSERT_TRUE(activate(std::string(PROGRAM), "push button", "OK", SHOWN_WITHIN));
    expect_shown("Antwort OK");
}

TEST_F(BackendTest, TrayMenuCaptionChangesAndQuitEndsTheProgram) {
    Child& probe = start_probe();
    expect_shown("Probeseite");
    desktop.click_tray_icon();
    ASSERT_TRUE(activate(std::string(PROGRAM), "menu item", "Zaehler 0", SHOWN_WITHIN));
    desktop.click_tray_icon();
    // The caption was changed by a worker thread, through the main thread.
    ASSERT_TRUE(activate(std::string(PROGRAM), "menu item", "Zaehler 1", SHOWN_WITHIN));
    desktop.click_tray_icon();
    ASSERT_TRUE(activate(std::string(PROGRAM), "menu item", "Beenden", SHOWN_WITHIN));
    const auto ended = DesktopSession::wait_end(probe, SHOWN_WITHIN);
    ASSERT_TRUE(ended) << "Quit did not end the program";
    EXPECT_TRUE(ended->success()) << ended->text();
}

TEST_F(BackendTest, RemotePageGetsNoProgramCommandAndItsFramesNoBridge) {
    const WebPeer site = WebPeer::site(desktop.dir);
    start_probe({"--remote", site.url("/start")});
    expect_shown("Aufruf abgelehnt: Command echo not allowed by ACL");
    expect_shown("Rahmen abgewiesen");
}

TEST_F(BackendTest, ForeignLinksAndNewWindowsGoToTheDefaultHandlerOnly) {
    const WebPeer site = WebPeer::site(desktop.dir);
    start_probe({"--remote", site.url("/start")});
    expect_shown("Fernseite");
    ASSERT_TRUE(activate(std::string(PROGRAM), "link", "Anderswo", SHOWN_WITHIN));
    ASSERT_TRUE(activate(std::string(PROGRAM), "link", "Neues Fenster", SHOWN_WITHIN));
    const std::vector<std::string> expected{
        "http://localhost:" + std::to_string(site.port()) + "/elsewhere",
        site.url("/popup"),
    };
    const auto deadline = std::chrono::steady_clock::now() + SHOWN_WITHIN;
    while (desktop.opened().size() < expected.size() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(desktop.opened(), expected);
    // The window kept its page, and no window was made for the new-window link.
    expect_shown("Fernseite");
    EXPECT_EQ(Snapshot(std::string(PROGRAM)).count("frame"), 2U);
}

TEST_F(BackendTest, ProxyIsSignedInWithTheCredentialsAndAServerIsNot) {
    const WebPeer site = WebPeer::site(desktop.dir);
    const WebPeer proxy = WebPeer::proxy(desktop.dir, "anna", "geheim");
    start_probe({"--remote", site.url("/start"), "--proxy", proxy.url(""), "--proxy-user", "anna",
                 "--proxy-password", "geheim"});
    expect_shown("Fernseite");
    const auto passed = nlohmann::json::parse(proxy.requests());
    bool signed_in = false;
    for (const auto& request : passed) {
        signed_in = signed_in || (request["url"] == site.url("/start") && request["signedIn"]);
    }
    EXPECT_TRUE(signed_in) << passed.dump();
    // The site's own request for credentials gets the web view's own question, which the
    // person answers; the stored credentials never go to the site.
    ASSERT_TRUE(activate(std::string(PROGRAM), "link", "Geschuetzt", SHOWN_WITHIN));
    const auto deadline = std::chrono::steady_clock::now() + SHOWN_WITHIN;
    while (site.requests().find("/private") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    desktop.type_into("Probe remote", {"besucher", "Tab", "passwort", "Return"});
    expect_shown("Seite /private");
    std::vector<std::string> sent;
    for (const auto& request : nlohmann::json::parse(site.requests())) {
        if (request["path"] == "/private") {
            sent.push_back(request["headers"].value("authorization", "none"));
        }
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"none", "Basic YmVzdWNoZXI6cGFzc3dvcnQ="}));
}

}  // namespace
}  // namespace korvane::testing
