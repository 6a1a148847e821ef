// The local page's commands through the bridge: dispatch by exact name, the argument rules,
// and each command's body against the real runtime, the WSL emulator and the mock service.

#include "shell/commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "framework/autostart.hpp"
#include "framework/updater_plugin.hpp"
#include "local_page.hpp"
#include "shell/tray.hpp"
#include "support/mock_service.hpp"
#include "support/update_release.hpp"

namespace korvane::testing {
namespace {

using framework::Json;
using framework::headless::Operation;

const std::string VALID_PAIRING = "relay=wss://relay.example&box=box-9&token=token-9";

class CommandsTest : public LocalPageTest {
  public:
    std::filesystem::path autostart_entry() const {
        return dir / "user" / ".config" / "autostart" / "com.korvane.desktop.desktop";
    }
    // The copy of config.json that the installation leaves in the distribution.
    std::filesystem::path distro_config() const {
        return wsl.home_of("Ubuntu", "anna") / ".korvane" / "config.json";
    }
    ConnectorConfig paired_with(const MockService& service) const {
        ConnectorConfig config = paired_config();
        config.app_url = service.url();
        config.web_url = "https://web.example";
        config.proxy_url = "http://proxy.example:3128";
        config.proxy_username = "anna";
        config.proxy_password = "geheim";
        config.distro = "Ubuntu";
        return config;
    }
    std::uint64_t generation() const {
        std::lock_guard lock(state().connector.runtime->mutex);
        return state().connector.runtime->generation;
    }
};

TEST_F(CommandsTest, OnlyExactNamesAreDispatched) {
    start();
    const std::vector<std::pair<std::string, Json>> calls{
        {"Pair", {{"input", VALID_PAIRING}}},   {"PAIR", {{"input", VALID_PAIRING}}},
        {"pair ", {{"input", VALID_PAIRING}}},  {" pair", {{"input", VALID_PAIRING}}},
        {"pai", {{"input", VALID_PAIRING}}},    {"pairs", {{"input", VALID_PAIRING}}},
        {"set_Autostart", {{"enabled", true}}}, {"set_autostart\n", {{"enabled", true}}},
        {"get_status2", Json::object()},
    };
    for (const auto& [name, args] : calls) {
        const auto answer = call(name, args);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error(), "Command " + name + " not found");
    }
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
}

TEST_F(CommandsTest, CommandsThatNeedAppStateFailWithoutIt) {
    start({"korvane-desktop"}, [](framework::AppBuilder& builder, auto& /*backend*/) {
        builder.setup([](framework::AppHandle& app) -> Result<void> {
            framework::WindowSettings settings;
            settings.label = "main";
            settings.url = framework::WindowUrl::local("index.html");
            auto window = app.create_window(std::move(settings));
            if (!window) {
                return std::unexpected(window.error());
            }
            return {};
        });
    });
    const auto answer = call("pair", {{"input", VALID_PAIRING}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "state not managed for command `pair`: AppState");
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    // A command without AppState among its values runs all the same.
    EXPECT_EQ(call("set_autostart", {{"enabled", true}}), Json(nullptr));
    // The exit work needs it.
    app().manage(std::make_shared<AppState>(ConnectorSupervisor{}));
}

TEST_F(CommandsTest, PairRefusesWhatTheParserRefusesAndStoresNothing) {
    start();
    listen_to_pairing_events();
    const std::vector<std::pair<Json, std::string>> cases{
        {{{"input", "relay=wss://relay.example&box=box-9"}},
         "Pairing unvollstaendig: relay, box und token sind Pflicht"},
        {{{"input", "korvane://open?path=/"}},
         "unbekannter korvane-Link (erwartet korvane://pair?...)"},
        {Json::object(), "invalid args `input` for command `pair`: missing required key input"},
        {{{"input", nullptr}},
         "invalid args `input` for command `pair`: expected a string, got null"},
        {{{"input", 7}}, "invalid args `input` for command `pair`: expected a string, got number"},
    };
    for (const auto& [args, message] : cases) {
        const auto answer = call("pair", args);
        ASSERT_FALSE(answer) << args.dump();
        EXPECT_EQ(answer.error(), message);
    }
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_TRUE(page_events().empty());
}

TEST_F(CommandsTest, PairStoresOverTheLocalSettingsAndRestartsTheConnector) {
    add_ubuntu();
    bundle_with_own_node();
    ConnectorConfig stored;
    stored.app_url = "https://old-app.example";
    stored.web_url = "https://old-web.example";
    stored.profile = "cloud";
    stored.agent_cwd = "/home/anna/work";
    stored.proxy_url = "socks5://127.0.0.1:1080";
    stored.proxy_username = "anna";
    stored.proxy_password = "geheim";
    stored.distro = "Ubuntu";
    stored.distro_user = "anna";
    ASSERT_TRUE(save_config(stored));
    start();
    listen_to_pairing_events();

    // Pasted with the white space a copy brings along; app and web are not in the text.
    EXPECT_EQ(call("pair", {{"input", "  korvane://pair?" + VALID_PAIRING + "\n"}}),
              Json(config_path().string()));

    ConnectorConfig expected = stored;
    expected.relay_url = "wss://relay.example";
    expected.box_id = "box-9";
    expected.connector_token = "token-9";
    expected.app_url.reset();
    expected.web_url.reset();
    expected.profile = "local";
    EXPECT_EQ(load_config(), expected);
    EXPECT_EQ(page_events(),
              (std::vector<std::pair<std::string, Json>>{{"korvane://paired", Json("box-9")}}));
    // The connector runs again with the new pairing in the distribution.
    EXPECT_TRUE(eventually([&] {
        return std::filesystem::exists(distro_config()) &&
               parse_config(read_text(distro_config())) == expected &&
               connector_status(*state().connector.runtime).state == ConnectorState::running;
    }));
}

TEST_F(CommandsTest, PairThatCannotBeWrittenChangesNothingElse) {
    // A folder where config.json belongs: nothing can be read, and nothing written.
    std::filesystem::create_directories(config_path());
    // The tray's refresher stays asleep, so only the command could change the status line. The
    // clock runs on for the rest: Windows retries a replacement that is refused for a second.
    clock().hold(std::chrono::seconds(TRAY_REFRESH_SECS));
    start();
    listen_to_pairing_events();
    const std::uint64_t before = generation();
    ASSERT_TRUE(state().tray_status_item.get()->set_caption("unchanged"));

    const auto answer = call("pair", {{"input", VALID_PAIRING}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), save_config(ConnectorConfig{}).error());
    EXPECT_TRUE(page_events().empty());
    EXPECT_EQ(generation(), before);
    EXPECT_EQ(tray_status(), "unchanged");
}

TEST_F(CommandsTest, UnpairTellsTheServiceStopsTheConnectorAndKeepsTheLocalSettings) {
    MockService service;
    add_ubuntu();
    bundle_with_own_node();
    const ConnectorConfig paired = paired_with(service);
    ASSERT_TRUE(save_config(paired));
    start();
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(distro_config()); }));

    EXPECT_EQ(call("unpair"), Json(nullptr));

    EXPECT_EQ(connector_status(*state().connector.runtime).state, ConnectorState::stopped);
    EXPECT_TRUE(eventually([&] { return tray_status() == "Connector stopped"; }));
    EXPECT_FALSE(std::filesystem::exists(distro_config()));
    ConnectorConfig expected = paired;
    expected.relay_url.clear();
    expected.box_id.clear();
    expected.connector_token.clear();
    expected.app_url.reset();
    expected.web_url.reset();
    EXPECT_EQ(load_config(), expected);

    ASSERT_TRUE(eventually([&] { return service.requests().size() == 1; }));
    const nlohmann::json request = service.requests()[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/api/boxes/unpair");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["authorization"], "Bearer token-7");
    EXPECT_EQ(request["body"], R"({"boxId":"box-7"})");
}

TEST_F(CommandsTest, UnpairWithoutAPairingSendsNothing) {
    MockService service;
    ConnectorConfig unpaired = paired_with(service);
    unpaired.connector_token.clear();
    ASSERT_TRUE(save_config(unpaired));
    start();

    EXPECT_EQ(call("unpair"), Json(nullptr));
    ConnectorConfig expected = unpaired;
    expected.relay_url.clear();
    expected.box_id.clear();
    expected.app_url.reset();
    expected.web_url.reset();
    EXPECT_EQ(load_config(), expected);
    EXPECT_EQ(connector_status(*state().connector.runtime).state, ConnectorState::stopped);

    // A paired unpair afterwards is the only request the service ever sees.
    ConnectorConfig paired = paired_with(service);
    paired.box_id = "box-8";
    ASSERT_TRUE(save_config(paired));
    EXPECT_EQ(call("unpair"), Json(nullptr));
    ASSERT_TRUE(eventually([&] { return !service.requests().empty(); }));
    const nlohmann::json requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["body"], R"({"boxId":"box-8"})");
}

TEST_F(CommandsTest, UnpairWithoutConfigJsonWritesNothing) {
    // The tray's refresher stays asleep, so only the command refreshes the status line.
    clock().set_free_running(false);
    start();
    EXPECT_EQ(call("unpair"), Json(nullptr));
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_EQ(tray_status(), "Connector stopped");
}

TEST_F(CommandsTest, UnpairWithoutWslSkipsTheDistribution) {
    MockService service;
    wsl.remove_wsl_exe();
    ConnectorConfig unpaired = paired_with(service);
    unpaired.box_id.clear();
    ASSERT_TRUE(save_config(unpaired));
    start();
    EXPECT_EQ(call("unpair"), Json(nullptr));
    EXPECT_EQ(load_config()->proxy_url, "http://proxy.example:3128");
    EXPECT_FALSE(load_config()->app_url);
}

TEST_F(CommandsTest, SetAutostartTakesABooleanOnly) {
    start();
    EXPECT_EQ(call("set_autostart", {{"enabled", true}}), Json(nullptr));
    EXPECT_TRUE(std::filesystem::exists(autostart_entry()));

    const auto refused = call("set_autostart", {{"enabled", "false"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "invalid args `enabled` for command `set_autostart`: expected a boolean, got string");
    EXPECT_TRUE(std::filesystem::exists(autostart_entry()));

    EXPECT_EQ(call("set_autostart", {{"enabled", false}}), Json(nullptr));
    EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
}

TEST_F(CommandsTest, SetAutostartGivesThePluginsFailure) {
    // A folder in the way of the entry.
    std::filesystem::create_directories(autostart_entry() / "blocked");
    start();
    const auto answer = call("set_autostart", {{"enabled", false}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), app().plugin<framework::AutostartPlugin>().disable().error());
}

TEST_F(CommandsTest, SetupWslRunsPowerShellAndWaitsForIt) {
    TempDir bin;
    const auto seen = bin / "arguments";
    // Set before the program's threads start, which read the environment.
    env.set("PATH", bin.path().string() + ":/usr/bin:/bin");
    start();
    struct Case {
        int exit_code;
        Result<Json> answer;
    };
    const std::vector<Case> cases{
        {0, Json(nullptr)},
        {1, fail("WSL-Installation abgebrochen (UAC verweigert?)")},
        {1603, fail("WSL-Installation abgebrochen (UAC verweigert?)")},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(seen);
        write_program(bin / "powershell.exe",
                      fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{}'\nexit {}\n",
                                  seen.string(), c.exit_code));
        EXPECT_EQ(call("setup_wsl"), c.answer) << c.exit_code;
        EXPECT_EQ(read_text(seen),
                  "-NoProfile\n-Command\nStart-Process wsl.exe -ArgumentList "
                  "'--install','--no-distribution' -Verb RunAs -Wait\n");
    }
    std::filesystem::remove(bin / "powershell.exe");
    EXPECT_EQ(call("setup_wsl"),
              Result<Json>(fail("powershell: No such file or directory (os error 2)")));
}

TEST_F(CommandsTest, OpenLogAndThePairingPageGoToTheOpener) {
    ConnectorConfig config;
    config.web_url.emplace("https://web.example//");
    ASSERT_TRUE(save_config(config));
    start();
    EXPECT_EQ(call("open_log"), Json(nullptr));
    EXPECT_EQ(backend().opened_paths(), std::vector<std::filesystem::path>{connector_log_path()});
    EXPECT_EQ(call("open_pairing_page"), Json(nullptr));
    EXPECT_EQ(backend().opened_urls(),
              std::vector<std::string>{"https://web.example/onboarding/local"});

    backend().fail(Operation::open_path, "kein Programm fuer .log");
    backend().fail(Operation::open_url, "kein Browser");
    EXPECT_EQ(call("open_log"), Result<Json>(fail("kein Programm fuer .log")));
    EXPECT_EQ(call("open_pairing_page"), Result<Json>(fail("kein Browser")));
}

TEST_F(CommandsTest, RestartConnectorAnswersAtOnceAndRefreshesTheTray) {
    // The tray's refresher stays asleep, so only the command refreshes the status line.
    clock().set_free_running(false);
    start();
    const std::uint64_t before = generation();
    ASSERT_TRUE(state().tray_status_item.get()->set_caption("stale"));
    EXPECT_EQ(call("restart_connector"), Json(nullptr));
    EXPECT_NE(tray_status(), "stale");
    EXPECT_TRUE(eventually([&] { return generation() > before; }));
}

TEST_F(CommandsTest, OpenWebWindowAnswersAtOnceAndBringsUpWindowApp) {
    start();
    ASSERT_TRUE(wait_for_app_focus());
    ASSERT_TRUE(app().get_window("app")->destroy());
    EXPECT_EQ(call("open_web_window"), Json(nullptr));
    EXPECT_TRUE(wait_for_app_focus());
    EXPECT_EQ(app_builds(), 2u);
}

TEST_F(CommandsTest, CheckUpdateNowAnswersAtOnceAndTheNoteFollowsTheCheck) {
    MockService service;
    const SigningKeys keys = make_signing_keys(dir / "keys");
    start();
    framework::AppHandle handle = app();
    ASSERT_TRUE(handle.plugin<framework::UpdaterPlugin>().initialize(
        handle, {{"endpoints",
                  {service.url() + "/api/desktop/update/{{target}}/{{arch}}/{{current_version}}"}},
                 {"pubkey", keys.setting()}}));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(call("check_update_now"), Json(nullptr));
    EXPECT_TRUE(eventually([&] {
        const auto status = call("get_status");
        return status && (*status)["update_note"] == "Aktuell (0.1.45)";
    }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto searching = out.find("[update] Suche nach Updates\n");
    ASSERT_NE(searching, std::string::npos) << out;
    EXPECT_NE(out.find("[update] Aktuell (0.1.45)\n", searching), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane::testing
