// Links of the program's scheme: second launches, the start links and the deep-link plugin's
// deliveries; the open route with its path rules, pairing links behind the user's consent, and
// the refusals that reach the local page.

#include "shell/deep_links.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "local_page.hpp"
#include "shell/app_window.hpp"
#include "shell/handoff.hpp"
#include "shell/start_address.hpp"
#include "shell/stderr_capture.hpp"

namespace korvane::testing {
namespace {

using framework::Json;
using framework::MessageButtons;
using framework::MessageDialog;
using framework::MessageKind;
using namespace std::chrono_literals;

const std::string PAIRING_LINK =
    "korvane://pair?relay=wss://relay.example:8443/r&box=box-9&token=token-9";
const std::string IGNORED_OPEN = "[desktop] open-Link ohne brauchbaren Pfad ignoriert\n";
const std::string CANCELLED = "[desktop] Pairing-Link abgelehnt, nichts geaendert\n";
const std::string UNKNOWN = "unbekannter korvane-Link (erwartet korvane://pair?...)";
const std::string INCOMPLETE = "Pairing unvollstaendig: relay, box und token sind Pflicht";

// The native question for a pairing link with this box and relay host, and the lines of its
// web and service addresses when it has them.
MessageDialog question(std::string_view box, std::string_view relay_host,
                       std::string_view address_lines = "") {
    return {.title = "korvane",
            .message = fmt::format(
                "Ein Link moechte diesen Computer mit einer korvane-Box verbinden.\n\n"
                "Box: {}\nRelay: {}\n{}\n"
                "Nur bestaetigen, wenn du das Pairing gerade selbst begonnen hast: der Connector "
                "dieses Computers arbeitet danach fuer diese Box.",
                box, relay_host, address_lines),
            .kind = MessageKind::warning,
            .buttons = MessageButtons::ok_cancel};
}

class DeepLinksTest : public LocalPageTest {
  public:
    // The program, with window `app` opened once as it is at every start.
    void start_with_app_window(std::vector<std::string> args = {"korvane-desktop"}) {
        start(std::move(args));
        ASSERT_TRUE(wait_for_app_focus());
        listen_to_pairing_events();
    }
    void launch(std::vector<std::string> links) {
        links.insert(links.begin(), "korvane-desktop");
        backend().launch_second_instance(std::move(links), dir.path());
    }
    // Stored before the start: a proxy and a distribution of this machine, not paired.
    ConnectorConfig local_settings() const {
        ConnectorConfig config;
        config.app_url = "https://old-app.example";
        config.profile = "cloud";
        config.proxy_url = "socks5://127.0.0.1:1080";
        config.distro = "Ubuntu";
        return config;
    }
    // The dialogs waiting for an answer, once those asked for so far (which the main thread
    // shows) are up.
    std::vector<MessageDialog> questions() const {
        (void)app().run_on_main([] {});
        return backend().pending_dialogs();
    }
    // The user answers the oldest question.
    bool answer(bool ok) {
        (void)app().run_on_main([] {});
        return backend().answer_dialog(ok);
    }
    std::uint64_t generation() const {
        std::lock_guard lock(state().connector.runtime->mutex);
        return state().connector.runtime->generation;
    }
    std::vector<std::pair<std::string, Json>> pair_errors(std::vector<std::string> texts) const {
        std::vector<std::pair<std::string, Json>> events;
        events.reserve(texts.size());
        for (auto& text : texts) {
            events.emplace_back("korvane://pair-error", Json(std::move(text)));
        }
        return events;
    }
};

TEST(IsUsableOpenPath, OnlyPathsOfTheApplication) {
    EXPECT_TRUE(is_usable_open_path("/"));
    EXPECT_TRUE(is_usable_open_path("/box/7?tab=log#end"));
    EXPECT_TRUE(is_usable_open_path("/gr\u00FC\u00DFe"));
    for (const std::string path :
         {"", "box", "//evil.example", "/\\evil.example", "/a b", "/a\tb", "/a\u0085b", "/a\u00A0b",
          "/a\u2007b", "/a\u3000b", "/a\u007Fb", "/a\u009Fb", "/a\u2028b"}) {
        EXPECT_FALSE(is_usable_open_path(path)) << path;
    }
    EXPECT_FALSE(is_usable_open_path(std::string("/a\0b", 4)));
}

TEST_F(DeepLinksTest, OpenLinksOpenTheWindowAtAUsablePathOnly) {
    start_with_app_window();
    const std::string longest = "/" + std::string(2047, 'a');
    struct Case {
        const char* name;
        std::string link;
        std::optional<std::string> opened_at;  // else the line on standard error
    };
    const std::vector<Case> cases{
        {"the root", "korvane://open?path=/", "/"},
        {"2048 bytes", "korvane://open?path=" + longest, longest},
        {"2049 bytes", "korvane://open?path=" + longest + "a", std::nullopt},
        {"+ is a space", "korvane://open?path=/a+b", std::nullopt},
        {"%20 is a space", "korvane://open?path=/a%20b", std::nullopt},
        {"a tab", "korvane://open?path=/a%09b", std::nullopt},
        {"a no-break space", "korvane://open?path=/a%C2%A0b", std::nullopt},
        {"another host", "korvane://open?path=//evil.example/", std::nullopt},
        {"a backslash after the /", "korvane://open?path=/%5Cevil.example", std::nullopt},
        {"no leading /", "korvane://open?path=box/7", std::nullopt},
        {"an empty path", "korvane://open?path=", std::nullopt},
        {"no path pair", "korvane://open?where=/box", std::nullopt},
        {"no query", "korvane://open", std::nullopt},
        {"the first of two paths", "korvane://open?path=/first&path=/second", "/first"},
        {"an unusable first path is the end", "korvane://open?path=//x&path=/second", std::nullopt},
        {"the path decoded", "korvane://open?path=%2Fbox%2F7", "/box/7"},
    };
    for (const Case& c : cases) {
        StderrCapture err;
        launch({c.link});
        if (c.opened_at) {
            const std::string address = "https://korvane.com" + *c.opened_at;
            EXPECT_TRUE(backend().wait_until([&](const auto& b) {
                const auto window = b.window("app");
                return window && window->url == address && window->focused;
            })) << c.name;
            EXPECT_EQ(err.text(), "") << c.name;
        } else {
            EXPECT_EQ(err.text(), IGNORED_OPEN) << c.name;
        }
    }
    EXPECT_EQ(app_builds(), 1u);
    EXPECT_TRUE(page_events().empty());
}

TEST_F(DeepLinksTest, TheHostOpenInCapitalsIsAPairingLinkAndRefused) {
    start_with_app_window();
    launch({"korvane://OPEN?path=/"});
    EXPECT_EQ(page_events(), pair_errors({UNKNOWN}));
    const auto main = backend().window("main");
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
}

TEST_F(DeepLinksTest, ALaunchWithoutALinkBringsUpWindowApp) {
    start_with_app_window();
    const std::vector<std::vector<std::string>> launches{
        {},
        {"--minimized", "https://web.example/box"},
        {"KORVANE://pair?relay=wss://relay.example&box=box-9&token=token-9"},
        {"korvane://[not a host"},
    };
    for (const auto& args : launches) {
        ASSERT_TRUE(app().get_window("app")->hide());
        launch(args);
        EXPECT_TRUE(backend().wait_until([](const auto& b) { return b.window("app")->visible; }))
            << ::testing::PrintToString(args);
    }
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(page_events().empty());
}

TEST_F(DeepLinksTest, RefusedPairingLinksGoToThePageAndShowIt) {
    start_with_app_window();
    ASSERT_FALSE(backend().window("main")->visible);
    launch({"korvane://", "korvane://pair?relay=wss://relay.example&box=box-9",
            "korvane://pair?relay=http://relay.example&box=box-9&token=token-9"});
    EXPECT_EQ(page_events(),
              pair_errors({UNKNOWN, INCOMPLETE, "relay muss eine ws:// oder wss://-Adresse sein"}));
    EXPECT_TRUE(backend().window("main")->visible);
    EXPECT_TRUE(backend().window("main")->focused);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(DeepLinksTest, ARefusedLinkBeforeThePageWasEverShownReachesItOnceItListens) {
    start();
    ASSERT_TRUE(wait_for_app_focus());
    launch({"korvane://", "korvane://pair?relay=wss://relay.example&box=box-9"});
    const auto main = backend().window("main");
    EXPECT_TRUE(main->visible);
    EXPECT_EQ(main->loaded, std::vector<std::string>{"app://localhost/index.html"});
    // The page, loaded as the window came forward, starts to listen: the last refusal is
    // what it shows.
    EXPECT_TRUE(page_events().empty());
    listen_to_pairing_events();
    EXPECT_EQ(page_events(), pair_errors({INCOMPLETE}));
}

TEST_F(DeepLinksTest, APairingLinkIsAppliedOnlyAfterOk) {
    add_ubuntu();
    bundle_with_own_node();
    ASSERT_TRUE(save_config(local_settings()));
    start_with_app_window();
    const std::string stored = read_text(config_path());

    launch({PAIRING_LINK});
    // Asked once, and nothing done yet.
    EXPECT_EQ(questions(), std::vector<MessageDialog>{question("box-9", "relay.example:8443")});
    EXPECT_EQ(read_text(config_path()), stored);
    EXPECT_TRUE(page_events().empty());

    ASSERT_TRUE(answer(true));
    ConnectorConfig expected = local_settings();
    expected.relay_url = "wss://relay.example:8443/r";
    expected.box_id = "box-9";
    expected.connector_token = "token-9";
    expected.app_url.reset();
    expected.profile = "local";
    EXPECT_EQ(load_config(), expected);
    EXPECT_EQ(page_events(),
              (std::vector<std::pair<std::string, Json>>{{"korvane://paired", Json("box-9")}}));
    // The connector runs with the new pairing in the distribution and hands over; window `app`
    // is built anew at "/" through the unlock page.
    const auto distro_config = wsl.home_of("Ubuntu", "anna") / ".korvane" / "config.json";
    ASSERT_TRUE(eventually([&] {
        return std::filesystem::exists(distro_config) &&
               parse_config(read_text(distro_config)) == expected &&
               reaches(ConnectorState::running);
    }));
    ASSERT_TRUE(backend().wait_until([&](const auto&) { return app_builds() == 2; }));
    ASSERT_TRUE(wait_for_app_focus());
    const std::optional<LocalHandoff> handoff = read_local_handoff();
    ASSERT_TRUE(handoff && handoff->unlock_ticket);
    EXPECT_EQ(
        app_window()->loaded,
        std::vector<std::string>{"https://korvane.com/desktop-unlock?ticket=" +
                                 percent_encode_component(*handoff->unlock_ticket) + "&next=%2F"});
    EXPECT_TRUE(questions().empty());
}

TEST_F(DeepLinksTest, CancelChangesNothing) {
    ASSERT_TRUE(save_config(local_settings()));
    start_with_app_window();
    const std::string stored = read_text(config_path());
    const std::uint64_t before = generation();

    launch({PAIRING_LINK});
    StderrCapture err;
    ASSERT_TRUE(answer(false));
    EXPECT_EQ(err.text(), CANCELLED);
    EXPECT_EQ(read_text(config_path()), stored);
    EXPECT_TRUE(page_events().empty());
    EXPECT_EQ(generation(), before);
    EXPECT_EQ(app_builds(), 1u);
    EXPECT_TRUE(questions().empty());
}

TEST_F(DeepLinksTest, AgreedButNotWritableRestartsNothingAndSaysSo) {
    // A folder where config.json belongs: nothing can be written.
    std::filesystem::create_directories(config_path());
    start_with_app_window();
    const std::uint64_t before = generation();
    const std::string reason = save_config(ConnectorConfig{}).error();

    launch({PAIRING_LINK});
    StderrCapture err;
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(err.text(), "[desktop] Pairing-Link nicht angewandt: " + reason + "\n");
    const MessageDialog failure{.title = "korvane",
                                .message = "Pairing fehlgeschlagen: " + reason,
                                .kind = MessageKind::error,
                                .buttons = MessageButtons::ok};
    EXPECT_EQ(questions(), std::vector<MessageDialog>{failure});
    EXPECT_TRUE(page_events().empty());
    EXPECT_EQ(generation(), before);
    EXPECT_EQ(app_builds(), 1u);
}

TEST_F(DeepLinksTest, TwoPairingLinksAreAskedAndAppliedInTurn) {
    add_ubuntu();
    bundle_with_own_node();
    start_with_app_window();
    launch({PAIRING_LINK, "korvane://pair/?relay=ws://other.example&box=box-10&token=t"});
    EXPECT_EQ(questions(), (std::vector<MessageDialog>{question("box-9", "relay.example:8443"),
                                                       question("box-10", "other.example")}));
    ASSERT_TRUE(answer(true));
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(load_config()->box_id, "box-10");
    EXPECT_EQ(page_events(),
              (std::vector<std::pair<std::string, Json>>{{"korvane://paired", Json("box-9")},
                                                         {"korvane://paired", Json("box-10")}}));
}

TEST_F(DeepLinksTest, TheQuestionShowsNoLinesOrMarksOfTheLinksOwn) {
    start_with_app_window();
    launch({"korvane://pair?relay=ws://&box=box-9%0A%0ARelay:%20trusted%E2%80%AE&token=t"});
    EXPECT_EQ(questions(), std::vector<MessageDialog>{
                               question("box-9\uFFFD\uFFFDRelay: trusted\uFFFD", "ws://")});
}

TEST_F(DeepLinksTest, TheQuestionNamesTheWebAndServiceAddressesAndOkStoresThemAsNamed) {
    // Nothing waits for a connector: the pairings only have to be stored.
    wsl.remove_wsl_exe();
    start_with_app_window();
    const std::string keys = "korvane://pair?relay=wss://relay.example&box=box-9&token=token-9";
    struct Case {
        const char* name;
        std::string query;               // after the three required keys
        std::string lines;               // the question's lines for the addresses
        std::optional<std::string> web;  // webUrl as stored
        std::optional<std::string> app;  // appUrl as stored
    };
    const std::vector<Case> cases{
        {"neither", "", "", std::nullopt, std::nullopt},
        {"the relay's host", "&web=https://relay.example/&app=https://relay.example/api",
         "Web-App: https://relay.example\nDienst: https://relay.example\n", "https://relay.example",
         "https://relay.example"},
        {"other hosts", "&web=https://web.attacker.example&app=https://app.attacker.example",
         "Web-App: https://web.attacker.example\nDienst: https://app.attacker.example\n",
         "https://web.attacker.example", "https://app.attacker.example"},
        {"ports, the default one dropped",
         "&web=https://web.example:8443/x?y=1&app=http://app.example:80",
         "Web-App: https://web.example:8443\nDienst: http://app.example\n",
         "https://web.example:8443", "http://app.example"},
        {"user info that names another host",
         "&web=https://relay.example%40web.attacker.example/"
         "&app=https://anna:geheim@app.example/relay.example",
         "Web-App: https://web.attacker.example\nDienst: https://app.example\n",
         "https://web.attacker.example", "https://app.example"},
        {"only the service", "&app=HTTPS://App.Example.:443", "Dienst: https://app.example.\n",
         std::nullopt, "https://app.example."},
        {"an international host as its ASCII form", "&web=https://b%C3%BCcher.example",
         "Web-App: https://xn--bcher-kva.example\n", "https://xn--bcher-kva.example", std::nullopt},
        {"no address: as it stands, its marks shown harmless", "&web=%E2%80%AEweb.example&app=",
         "Web-App: \uFFFDweb.example\nDienst: \n", "\u202Eweb.example", ""},
        {"no origin: as it stands, a line break shown harmless",
         "&web=javascript:alert(1)%0ADienst:%20https://relay.example",
         "Web-App: javascript:alert(1)\uFFFDDienst: https://relay.example\n",
         "javascript:alert(1)\nDienst: https://relay.example", std::nullopt},
    };
    for (const Case& c : cases) {
        launch({keys + c.query});
        EXPECT_EQ(questions(),
                  std::vector<MessageDialog>{question("box-9", "relay.example", c.lines)})
            << c.name;
        ASSERT_TRUE(answer(true)) << c.name;
        const std::optional<ConnectorConfig> stored = load_config();
        ASSERT_TRUE(stored) << c.name;
        EXPECT_EQ(stored->relay_url, "wss://relay.example") << c.name;
        EXPECT_EQ(stored->web_url, c.web) << c.name;
        EXPECT_EQ(stored->app_url, c.app) << c.name;
    }
}

TEST_F(DeepLinksTest, DeliveredKorvaneLinksOfAnotherFormAreRefusedNotReadAsCodes) {
    const std::string keys = "relay=wss://relay.example&box=box-9&token=token-9";
    // At the start the refusal goes out before the page listens; window main comes forward and
    // its page receives the refusal as it starts to listen.
    start_with_app_window({"korvane-desktop", "korvane:x&" + keys});
    EXPECT_TRUE(questions().empty());
    ASSERT_TRUE(backend().window("main")->visible);
    ASSERT_TRUE(app().get_window("main")->hide());

    backend().open_links(Json::array({"korvane:?&" + keys, "korvane:/x&" + keys}));
    EXPECT_EQ(page_events(), pair_errors({UNKNOWN, UNKNOWN, UNKNOWN}));
    EXPECT_TRUE(backend().window("main")->visible);
    EXPECT_TRUE(backend().window("main")->focused);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(DeepLinksTest, AStartLinkIsAskedForOnceSetUpHasRegisteredTheScheme) {
    add_ubuntu();
    bundle_with_own_node();
    start_with_app_window({"korvane-desktop", PAIRING_LINK});
    const auto entry = dir / "user" / ".local" / "share" / "applications" /
                       "com.korvane.desktop-korvane-handler.desktop";
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_NE(read_text(dir / "user" / ".config" / "mimeapps.list")
                  .find("x-scheme-handler/korvane=com.korvane.desktop-korvane-handler.desktop"),
              std::string::npos);
    EXPECT_EQ(questions(), std::vector<MessageDialog>{question("box-9", "relay.example:8443")});
    ASSERT_TRUE(answer(true));
    EXPECT_EQ(load_config()->box_id, "box-9");
}

// Started by an open link, the program opens window `app` once, at the link's page, in place of
// the first page it would open otherwise: on a machine not paired at once, on a paired one
// signed in, once the connector has handed over. Starts in a row: on a machine not paired the
// two openings would race for the window.
TEST_F(DeepLinksTest, AnOpenStartLinksPageTakesThePlaceOfTheFirstPageInEveryStart) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string shown;
        int starts;
    };
    const std::vector<Case> cases{
        {"not paired", [] {}, std::string(WEB) + "/boxes/7", 30},
        {"paired",
         [&] {
             pair_without_connector();
             write_handoff("http://127.0.0.1:4100", "ticket-1");
         },
         std::string(WEB) + "/desktop-unlock?ticket=ticket-1&next=%2Fboxes%2F7", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        store_web_url(WEB);
        const StderrCapture err;
        for (int round = 1; round <= c.starts; ++round) {
            SCOPED_TRACE(round);
            start({"korvane-desktop", "korvane://open?path=/boxes/7"});
            // The focus is the opening's last step; the end of the program waits for anything
            // that would come after it.
            ASSERT_TRUE(wait_for_app_focus());
            EXPECT_EQ(quit(), 0);
            EXPECT_EQ(state().threads.running(), 0u);
            ASSERT_TRUE(app_window());
            EXPECT_EQ(app_window()->loaded, std::vector<std::string>{c.shown});
            EXPECT_EQ(app_builds(), 1u);
        }
        EXPECT_EQ(err.text().find("Anwendungsfenster"), std::string::npos) << err.text();
    }
}

TEST_F(DeepLinksTest, DeliveriesOfTheDeepLinkPluginAreHandledWhenTheyAreListsOfLinks) {
    start_with_app_window();
    StderrCapture err;
    for (const Json& payload : {Json(PAIRING_LINK), Json::array({PAIRING_LINK, 7}),
                                Json::array({PAIRING_LINK, "not a link"}), Json(nullptr)}) {
        backend().open_links(payload);
    }
    backend().open_links(Json::array({"https://example.com/", "mailto:anna@example.com"}));
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(page_events().empty());
    EXPECT_EQ(err.text(), "");

    backend().open_links(Json::array({"https://example.com/", PAIRING_LINK}));
    EXPECT_EQ(questions(), std::vector<MessageDialog>{question("box-9", "relay.example:8443")});
}

TEST_F(DeepLinksTest, ThePairingThreadOpensWindowAppAtTheRootAfterTheWholeWait) {
    // Without WSL the connector never hands over; nothing else pauses for half a second.
    wsl.remove_wsl_exe();
    start_with_app_window();
    clock().set_free_running(false);
    ASSERT_TRUE(call("pair", {{"input", PAIRING_LINK}}));
    // Let each of the waiter's pauses end once it has begun.
    for (int pause = 1; pause <= 40; ++pause) {
        ASSERT_TRUE(eventually([&] {
            const auto pending = clock().pending();
            return std::ranges::count(clock().sleeps(), Clock::Duration(500ms)) == pause &&
                   std::ranges::find(pending, Clock::Duration(500ms)) != pending.end();
        })) << "pause "
            << pause;
        EXPECT_EQ(app_builds(), 1u) << "pause " << pause;
        clock().advance(500ms);
    }
    ASSERT_TRUE(backend().wait_until([&](const auto&) { return app_builds() == 2; }));
    ASSERT_TRUE(wait_for_app_focus());
    EXPECT_EQ(std::ranges::count(clock().sleeps(), Clock::Duration(500ms)), 40);
    EXPECT_EQ(app_window()->loaded, std::vector<std::string>{"https://korvane.com/"});
}

}  // namespace
}  // namespace korvane::testing
