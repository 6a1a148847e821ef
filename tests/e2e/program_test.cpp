// The desktop program as a person meets it, on a desktop of its own: korvane-desktop with an
// empty home folder, the WSL emulator as the machine's WSL (one distribution, Ubuntu, whose
// curl reaches the mock service instead of the Node.js release site), the mock service as the
// web service. Windows, dialogs and the tray are driven through the accessibility tree, the
// tray icon and the window manager's close request.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/audio_process_table.hpp"
#include "platform/files.hpp"
#include "support/accessibility.hpp"
#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/mock_service.hpp"
#include "support/webkit_processes.hpp"
#include "support/wsl_emulator.hpp"
#include "support/x_windows.hpp"

#ifndef KORVANE_PROGRAM
#error "KORVANE_PROGRAM must name the program"
#endif

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string PROGRAM = "korvane-desktop";
const std::string TITLE = "korvane";
constexpr int APP_WINDOW_WIDTH = 1180;
// Pairing, the connector's installation and start, and the start-up wait all come before
// window app shows the unlock page.
constexpr auto CONNECTOR_WITHIN = std::chrono::seconds(90);

std::string node_version() {
    return nlohmann::json::parse(
               read_text(fs::path(KORVANE_SOURCE_DIR) / "resources/connector/manifest.json"))
        .at("node");
}

MockServiceOptions with_node_release(const fs::path& dir) {
    make_node_release(dir, node_version());
    return {.node_dist = dir};
}

MockServiceOptions with_tls(const fs::path& dir) {
    const TlsFiles files = make_tls_certificate(dir);
    return {.tls_certificate = files.certificate, .tls_key = files.key};
}

constexpr const char* SYSTEM_TRUST = "/etc/ssl/certs/ca-certificates.crt";

// What the tests poll for asks other processes (curl, AT-SPI, X): not too often.
constexpr auto POLL = std::chrono::milliseconds(100);

// How many of the web-view processes below the program carry its name for their sound.
std::size_t web_processes_named(std::uint32_t program) {
    const ParentTable parents = SystemProcessTable().parents();
    std::size_t named = 0;
    for (const auto& [pid, parent] : parents) {
        if (!read_text(fmt::format("/proc/{}/comm", pid)).starts_with("WebKitWebProces")) {
            continue;
        }
        std::uint32_t above = parent;
        for (int step = 0; step < 8 && above != program && parents.contains(above); ++step) {
            above = parents.at(above);
        }
        std::string environment = read_text(fmt::format("/proc/{}/environ", pid));
        std::ranges::replace(environment, '\0', '\n');
        if (above == program &&
            ("\n" + environment).find("\nPULSE_PROP_OVERRIDE_application.name=korvane\n") !=
                std::string::npos) {
            ++named;
        }
    }
    return named;
}

class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() {
        wsl.add_distro("Ubuntu");
        write_curl_redirect(wsl.bin_dir("Ubuntu"), "https://nodejs.org", node_site.url());
        write_text(trust, read_text(SYSTEM_TRUST) + read_text(desktop.dir / "tls" / "cert.pem"));
    }

    // Starts the program as the person's desktop would, on a machine whose administrator added
    // the mock service's certificate to the trusted ones: in a mount namespace of its own the
    // program sees a system bundle that holds it too. Its standard error goes to the file
    // `errors` when one is given.
    Child& start_program(const std::vector<std::string>& args = {},
                         const fs::path& program = KORVANE_PROGRAM,
                         const std::optional<fs::path>& errors = std::nullopt) {
        std::vector<std::string> command{
            "--mount",      "--propagation",
            "private",      "/bin/sh",
            "-c",           std::string("mount --bind \"$0\" ") + SYSTEM_TRUST + " && exec \"$@\"",
            trust.string(), program.string()};
        command.insert(command.end(), args.begin(), args.end());
        return desktop.start("unshare", command, std::nullopt, errors);
    }

    // A second launch, as a browser or the desktop starts the program again; it must end by
    // itself, successfully.
    void launch_again(const std::vector<std::string>& args) {
        Child& second = start_program(args);
        const auto ended = DesktopSession::wait_end(second, SHOWN_WITHIN);
        ASSERT_TRUE(ended) << "the second launch did not end";
        EXPECT_TRUE(ended->success()) << ended->text();
    }

    // Not paired, with the mock service as the web service: window app opens on its
    // onboarding page.
    void store_web_service_only() {
        const nlohmann::json config = {
            {"relayUrl", ""}, {"boxId", ""}, {"connectorToken", ""}, {"webUrl", mock.url()}};
        write_text(desktop.home() / ".korvane" / "config.json", config.dump());
    }

    // The program's stored configuration, as a paired machine has it.
    void store_pairing(const nlohmann::json& extra = nlohmann::json::object()) {
        nlohmann::json config = {{"relayUrl", "wss://relay.example/connect"},
                                 {"boxId", "box-0a1b2c3d"},
                                 {"connectorToken", "token-0815"},
                                 {"webUrl", mock.url()}};
        config.update(extra);
        write_text(desktop.home() / ".korvane" / "config.json", config.dump());
    }

    void expect_shown(const std::string& words,
                      std::chrono::milliseconds limit = SHOWN_WITHIN) const {
        std::string seen;
        EXPECT_TRUE(wait_for_words(PROGRAM, words, limit, &seen))
            << "not shown: " << words << "\nshown:\n"
            << seen;
    }

    // Opens the tray menu and clicks the item, once the menu shows `words` (when given). The
    // icon may not be in the tray yet, or a click may land before its menu is ready: then the
    // menu is opened again.
    void choose_in_tray(const std::string& item, const std::string& words = "") const {
        constexpr auto MENU_WITHIN = std::chrono::seconds(3);
        const auto deadline = std::chrono::steady_clock::now() + SHOWN_WITHIN;
        while (std::chrono::steady_clock::now() < deadline) {
            desktop.click_tray_icon();
            if ((words.empty() || wait_for_words(PROGRAM, words, MENU_WITHIN)) &&
                activate(PROGRAM, "menu item", item, MENU_WITHIN)) {
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << item << " beside " << words << "\nshown:\n"
                      << Snapshot(PROGRAM).words();
    }

    // The connector's hand-off inside the distribution (the default user is root).
    std::optional<nlohmann::json> handoff() const {
        const auto text =
            read_file(wsl.home_of("Ubuntu", "root") / ".korvane" / "state" / "loopback.json");
        if (!text || text->empty()) {
            return std::nullopt;
        }
        return nlohmann::json::parse(*text, nullptr, false);
    }

    // The mock service's requests for the path, oldest first.
    std::vector<nlohmann::json> requests_for(const std::string& path) const {
        std::vector<nlohmann::json> found;
        for (const auto& request : mock.requests()) {
            if (request["path"] == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    bool requested(const std::string& path, std::chrono::milliseconds limit) const {
        return eventually([&] { return !requests_for(path).empty(); }, limit, POLL);
    }

    // The program installed in a folder of the test's, whose resources also ship the root file
    // system of the program's own distribution.
    fs::path program_shipping_a_root_file_system() const {
        const fs::path folder = desktop.dir / "installed";
        const fs::path tree = desktop.dir / "rootfs-tree";
        for (const char* inside : {"root", "home/korvane", "opt", "etc"}) {
            fs::create_directories(tree / inside);
        }
        fs::create_directories(folder / "resources" / "wsl");
        fs::copy_file(KORVANE_PROGRAM, folder / PROGRAM);
        fs::create_directory_symlink(fs::path(KORVANE_SOURCE_DIR) / "resources" / "connector",
                                     folder / "resources" / "connector");
        auto packed = run_to_end(
            Command{.program = "tar",
                    .args = {"-czf", (folder / "resources" / "wsl" / "rootfs.tar.gz").string(),
                             "-C", tree.string(), "."}});
        EXPECT_TRUE(packed && packed->status.success());
        return folder / PROGRAM;
    }

    // How many wsl.exe runs so far had arguments that, joined by single spaces, contain `text`.
    std::size_t runs_naming(std::string_view text) const {
        std::size_t count = 0;
        for (const auto& args : wsl.invocation_args()) {
            std::string joined;
            for (const auto& arg : args) {
                joined += (joined.empty() ? "" : " ") + arg;
            }
            count += joined.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    // A program that a test leaves running is killed; the connector it started in the
    // distribution would outlive it, as on a machine whose program was killed.
    void TearDown() override {
        desktop.kill_programs();
        wsl.kill_processes();
    }

    DesktopSession desktop;
    WslEmulator wsl{desktop.dir};
    // The web service, on HTTPS as the real one (its cookies are Secure), and the Node.js
    // release site that the distribution's curl reaches instead of the real one.
    MockService mock{with_tls(desktop.dir / "tls")};
    MockService node_site{with_node_release(desktop.dir / "node-dist")};
    fs::path trust = desktop.dir / "trusted-certificates.crt";
};

// The lines of GLib's log (GTK, GDK, WebKit and the others log through it) that report a
// warning or a critical, as "(program:pid): Gdk-CRITICAL **: ..." or "Gtk-WARNING **: ...".
std::vector<std::string> toolkit_warnings(const std::string& errors) {
    std::istringstream lines(errors);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("-CRITICAL **") != std::string::npos ||
            line.find("-WARNING **") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

TEST_F(ProgramTest, ItsStartFirstWindowAndTrayIconBringNoToolkitWarning) {
    store_web_service_only();
    const fs::path errors = desktop.dir / "program-errors.txt";
    start_program({}, KORVANE_PROGRAM, errors);
    expect_shown("Diesen Computer verbinden");
    // The menu opens once the tray has taken the icon in and shown it; window main shows for
    // the first time.
    choose_in_tray("Pairing and status");
    expect_shown("Pair this computer");
    // A tray gives its icons another size when its panel changes height; the icon's window
    // then settles any configure request GTK still counts for it. The menu opens again.
    ASSERT_TRUE(resize_tray_icons(40));
    choose_in_tray("Pairing and status");
    EXPECT_EQ(toolkit_warnings(read_text(errors)), std::vector<std::string>{}) << read_text(errors);
}

TEST_F(ProgramTest, PairingByLinkStartsTheConnectorAndSignsWindowAppIn) {
    desktop.env.set("COMPUTERNAME", "Labor-PC 3");
    start_program();
    // Not paired: window app shows the service's onboarding page (here unreachable, since the
    // service is not known before pairing); the tray says so and leads to window main with the
    // local page.
    choose_in_tray("Pairing and status", "Not paired");
    expect_shown("Pair this computer");

    const std::string link =
        "korvane://pair?relay=wss://relay.example/connect&box=box-0a1b2c3d"
        "&token=token-0815&web=" +
        mock.url();
    launch_again({link});
    expect_shown("Ein Link moechte diesen Computer mit einer korvane-Box verbinden.");
    ASSERT_TRUE(activate(PROGRAM, "push button", "OK", SHOWN_WITHIN));

    // The connector runs in the distribution and window app opens the unlock page with the
    // ticket of its hand-off.
    ASSERT_TRUE(requested("/desktop-unlock", CONNECTOR_WITHIN))
        << read_text(desktop.home() / ".korvane" / "state" / "connector.log");
    const auto stored =
        nlohmann::json::parse(read_text(desktop.home() / ".korvane" / "config.json"));
    EXPECT_EQ(stored["boxId"], "box-0a1b2c3d");
    EXPECT_EQ(stored["webUrl"], mock.url());
    const auto handed_over = handoff();
    ASSERT_TRUE(handed_over.has_value());
    const auto unlock = requests_for("/desktop-unlock");
    ASSERT_EQ(unlock.size(), 1U);
    const std::string query = unlock[0]["query"];
    EXPECT_TRUE(
        query.starts_with("ticket=" + (*handed_over)["unlockTicket"].get<std::string>() + "&"))
        << query;
    EXPECT_EQ(wsl.connector_processes().size(), 1U);
    // The unlock page shows what the program gave it: the ticket's box, the init script's
    // globals and cookies, the hand-off's loopback address and box, and that the connector
    // answers there.
    expect_shown("Angemeldet fuer Box box-0a1b2c3d");
    expect_shown("__KORVANE_DESKTOP: true");
    expect_shown("Geraetename: Labor-PC 3");
    expect_shown("korvane_client=desktop");
    expect_shown("korvane_box=box-0a1b2c3d");
    expect_shown("Connector " + (*handed_over)["url"].get<std::string>() +
                 " (Box box-0a1b2c3d): antwortet (HTTP ");

    // The page's next request carries the cookies of the init script.
    ASSERT_TRUE(activate(PROGRAM, "link", "Weiter", SHOWN_WITHIN));
    ASSERT_TRUE(requested("/app", SHOWN_WITHIN));
    const std::string cookies = requests_for("/app")[0]["headers"].value("cookie", "");
    EXPECT_NE(cookies.find("korvane_client=desktop"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("korvane_box=box-0a1b2c3d"), std::string::npos) << cookies;

    // Window main's page got its status from the program: paired, with the box.
    expect_shown("box-0a1b2c3d");
}

TEST_F(ProgramTest, WindowMainStartsItsWebProcessWhenFirstShownAndSharesTheNetworkProcess) {
    store_web_service_only();
    const Child& program = start_program();
    expect_shown("Diesen Computer verbinden");
    auto processes = webkit_processes_of(program.id());
    EXPECT_EQ(count_of(processes, WebKitKind::web), 1U) << "window main loaded its page hidden";
    EXPECT_EQ(count_of(processes, WebKitKind::network), 1U);

    choose_in_tray("Pairing and status");
    expect_shown("Pair this computer");
    processes = webkit_processes_of(program.id());
    EXPECT_EQ(count_of(processes, WebKitKind::web), 2U);
    EXPECT_EQ(count_of(processes, WebKitKind::network), 1U) << "each window has its own";
}

TEST_F(ProgramTest, ALinkRefusedBeforeWindowMainWasEverShownIsOnItsPageWhenItComesForward) {
    store_web_service_only();
    start_program();
    expect_shown("Diesen Computer verbinden");
    launch_again({"korvane://pair?relay=wss://relay.example/connect&box=box-0a1b2c3d"});
    // The page loads as the window comes forward, after the refusal was sent.
    expect_shown("Pair this computer");
    expect_shown("Pairing unvollstaendig: relay, box und token sind Pflicht");
}

TEST_F(ProgramTest, ASecondLaunchWithoutALinkBringsBackWindowAppAndEnds) {
    store_pairing();
    start_program();
    expect_shown("Anmelden", CONNECTOR_WITHIN);
    // The person closes window app: it goes away, the program stays in the tray.
    desktop.close_window(TITLE, APP_WINDOW_WIDTH);
    ASSERT_TRUE(eventually([&] { return !desktop.window_shown(TITLE, APP_WINDOW_WIDTH); },
                           SHOWN_WITHIN, POLL));

    launch_again({});
    EXPECT_TRUE(eventually([&] { return desktop.window_shown(TITLE, APP_WINDOW_WIDTH); },
                           SHOWN_WITHIN, POLL))
        << "window app did not come back";
    EXPECT_EQ(shown_window_count(TITLE, APP_WINDOW_WIDTH), 1U);
    // The window that came back is the one that was signed in; no second unlock.
    EXPECT_EQ(requests_for("/desktop-unlock").size(), 1U);
}

TEST_F(ProgramTest, AForeignLinkGoesToTheBrowserARefusedSchemeNowhereAndCommandsAreRefused) {
    store_pairing();
    const Child& program = start_program();
    expect_shown("Anmelden", CONNECTOR_WITHIN);
    ASSERT_TRUE(activate(PROGRAM, "link", "Weiter", SHOWN_WITHIN));
    // The service's page may not call the program's own commands.
    expect_shown("Aufruf abgelehnt: Command get_status not allowed by ACL");

    // The share link first: had it been handed on, it would be written down before the other.
    ASSERT_TRUE(activate(PROGRAM, "link", "Freigabe", SHOWN_WITHIN));
    ASSERT_TRUE(activate(PROGRAM, "link", "Anderswo", SHOWN_WITHIN));
    const std::string elsewhere = "https://localhost:" + std::to_string(mock.port()) + "/elsewhere";
    EXPECT_TRUE(eventually([&] { return !desktop.opened().empty(); }, SHOWN_WITHIN, POLL));
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{elsewhere});
    // The browser plays its sound under its own name; window app's web process under the
    // program's.
    EXPECT_EQ(desktop.opened_with_sound_properties(), "");
    EXPECT_GE(web_processes_named(program.id()), 1U);
    // The window kept its page: it was decided on the answer, which the web view dropped.
    const std::string shown = Snapshot(PROGRAM).words();
    EXPECT_NE(shown.find("Anwendung"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("not found"), std::string::npos) << shown;
}

TEST_F(ProgramTest, WindowAppGoesThroughTheProxySignedInAndTheServiceNeverGetsItsCredentials) {
    const WebPeer proxy = WebPeer::proxy(desktop.dir, "anna", "geheim");
    store_pairing(
        {{"proxyUrl", proxy.url("")}, {"proxyUsername", "anna"}, {"proxyPassword", "geheim"}});
    start_program();
    expect_shown("Anmelden", CONNECTOR_WITHIN);
    const std::string tunnel = "CONNECT 127.0.0.1:" + std::to_string(mock.port());
    bool signed_in = false;
    for (const auto& request : nlohmann::json::parse(proxy.requests())) {
        signed_in = signed_in || (request["url"] == tunnel && request["signedIn"]);
    }
    EXPECT_TRUE(signed_in) << proxy.requests();

    // A page of the service asks for credentials of its own: the web view asks the person,
    // who answers; the proxy's credentials never go to the service.
    ASSERT_TRUE(activate(PROGRAM, "link", "Weiter", SHOWN_WITHIN));
    ASSERT_TRUE(activate(PROGRAM, "link", "Geschuetzt", SHOWN_WITHIN));
    ASSERT_TRUE(requested("/private", SHOWN_WITHIN));
    desktop.type_into(TITLE, {"besucher", "Tab", "passwort", "Return"});
    expect_shown("Geschuetzte Seite");
    std::vector<std::string> sent;
    for (const auto& request : requests_for("/private")) {
        sent.push_back(request["headers"].value("authorization", "none"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"none", "Basic YmVzdWNoZXI6cGFzc3dvcnQ="}));
}

TEST_F(ProgramTest, QuitFromTheTrayOrTheSessionsRequestEndsTheProgramOnceTheConnectorIsGone) {
    const std::vector<std::pair<std::string, std::function<void(Child&)>>> endings{
        {"Quit in the tray", [&](Child&) { choose_in_tray("Quit korvane"); }},
        // As at logging out, or a kill from a terminal.
        {"SIGTERM",
         [](Child& program) { ASSERT_EQ(::kill(static_cast<pid_t>(program.id()), SIGTERM), 0); }},
    };
    store_pairing();
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        Child& program = start_program();
        expect_shown("Anmelden", CONNECTOR_WITHIN);
        ASSERT_EQ(wsl.connector_processes().size(), 1U);

        end(program);
        const auto ended = DesktopSession::wait_end(program, SHOWN_WITHIN);
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_TRUE(ended->success()) << ended->text();
        EXPECT_EQ(wsl.connector_processes().size(), 0U);
        // It was stopped, not killed: it removed its hand-off on its way out.
        EXPECT_FALSE(handoff().has_value());
    }
}

// The person ends the program while the connector's round is held at one of its steps; the step
// goes on while the program ends. Once the program has ended, nothing of the connector runs in
// the distribution, nor does anything start it later.
struct EndCase {
    const char* name;
    const char* held;  // the text of the wsl.exe run held at the emulator's gate
    bool own_distribution;
    bool by_signal;  // SIGTERM, else the tray's Quit
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

// What names the connector's own start among the wsl.exe runs: its script's staging folder.
constexpr std::string_view CONNECTOR_START = "connector-staged";
// And the stop's request inside the distribution.
constexpr std::string_view KILL_REQUEST = "pkill -TERM -f 'connector.mjs'";

class ProgramEndTest : public ProgramTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEndTest, NoConnectorOutlivesTheProgramWhateverStepItsRoundWasIn) {
    const EndCase& c = GetParam();
    const bool launch = c.held == CONNECTOR_START;
    if (c.own_distribution) {
        store_pairing({{"distro", "korvane"}});
    } else {
        store_pairing();
    }
    // As on real WSL: ending wsl.exe leaves the program it runs in the distribution running.
    wsl.detach_programs();
    wsl.hold_runs_with(c.held);
    Child& program = start_program(
        {}, c.own_distribution ? program_shipping_a_root_file_system() : fs::path(KORVANE_PROGRAM));
    ASSERT_TRUE(eventually([&] { return runs_naming(c.held) > 0; }, CONNECTOR_WITHIN, POLL))
        << read_text(desktop.home() / ".korvane" / "state" / "connector.log");

    if (c.by_signal) {
        ASSERT_EQ(::kill(static_cast<pid_t>(program.id()), SIGTERM), 0);
    } else {
        choose_in_tray("Quit korvane");
    }
    if (launch) {
        // Let go once the stop's first request to end the connector is over, having found none.
        ASSERT_TRUE(eventually(
            [&] {
                return runs_naming(KILL_REQUEST) > 0 && wsl.processes_running(KILL_REQUEST).empty();
            },
            SHOWN_WITHIN, POLL));
    } else {
        EXPECT_FALSE(DesktopSession::wait_end(program, std::chrono::seconds(1)))
            << "the program ended without waiting for its round";
    }
    wsl.release_gate();
    const auto ended = DesktopSession::wait_end(program, SHOWN_WITHIN);
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_TRUE(ended->success()) << ended->text();
    EXPECT_FALSE(eventually([&] { return !wsl.connector_processes().empty(); },
                            std::chrono::seconds(1), POLL))
        << "a connector runs after the program's end";
    EXPECT_EQ(runs_naming(CONNECTOR_START), launch ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Steps, ProgramEndTest,
                         ::testing::Values(EndCase{"QuitDuringTheImport", "--import", true, false},
                                           EndCase{"SigtermDuringTheCopyOfTheConnector", "cp -a",
                                                   false, true},
                                           EndCase{"QuitDuringTheStartOfTheConnector",
                                                   CONNECTOR_START.data(), false, false},
                                           EndCase{"SigtermDuringTheStartOfTheConnector",
                                                   CONNECTOR_START.data(), false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::testing
