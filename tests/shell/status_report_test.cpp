// The status record through get_status: every key in order, compact, with each fallback.

#include "shell/status_report.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "config_store/config_file.hpp"
#include "config_store/home.hpp"
#include "local_page.hpp"
#include "shell/audio_session_naming.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane::testing {
namespace {

class StatusReportTest : public LocalPageTest {
  public:
    // Starts the program and lets what it starts with through its first steps: the
    // audio-session thread's first round and the first opening of window `app` (unpaired, at
    // once), which may log their outcome. Then the log is removed, so that its tail is what the
    // test writes.
    void start_with_an_empty_log() {
        start();
        const Clock::Duration audio_pause = std::chrono::seconds(2);
        ASSERT_TRUE(
            eventually([&] { return std::ranges::count(clock().sleeps(), audio_pause) > 0; }));
        ASSERT_TRUE(
            backend().wait_until([](const auto& b) { return b.window("app").has_value(); }));
        std::filesystem::remove(connector_log_path());
    }
    std::filesystem::path autostart_entry() const {
        return dir / "user" / ".config" / "autostart" / "com.korvane.desktop.desktop";
    }
};

// The parts of the record that the cases below change; the rest is the same for all.
struct Shown {
    std::string pairing = R"("paired":false,"box_id":null,"relay_url":null)";
    std::string web_url = "https://korvane.com";
    std::string proxy = R"("proxy_url":null,"proxy_username":null,"proxy_has_password":false)";
    std::string note_and_autostart = R"("update_note":null,"autostart":false)";
    std::string wsl_target = "WSL-Standard";
};

// The exact text get_status gives for a program that was started unpaired, without a log. The
// paths are JSON strings, with Windows' backslashes escaped.
std::string record(const Shown& shown) {
    return fmt::format(
        R"({{{},"web_url":"{}","config_path":{},{},{},"wsl_target":"{}",)"
        R"("connector":{{"state":"unpaired","pid":null,"restarts":0,"last_error":null,)"
        R"("log_path":{}}},"log_tail":[],"version":"0.1.45"}})",
        shown.pairing, shown.web_url, nlohmann::json(config_path().string()).dump(), shown.proxy,
        shown.note_and_autostart, shown.wsl_target,
        nlohmann::json(connector_log_path().string()).dump());
}

TEST_F(StatusReportTest, TheRecordForEachStateOfTheMachine) {
    add_ubuntu();
    start_with_an_empty_log();

    ConnectorConfig proxy_only = paired_config();
    proxy_only.connector_token.clear();
    proxy_only.proxy_url = "http://proxy.example:3128";
    proxy_only.proxy_username = "anna";
    proxy_only.proxy_password = "";
    ConnectorConfig blank_password = proxy_only;
    blank_password.proxy_password = " ";
    ConnectorConfig paired = proxy_only;
    paired.connector_token = "token-7";
    paired.web_url = "https://web.example/";
    paired.proxy_password = "geheim";
    ConnectorConfig in_distro;
    in_distro.distro = "Ubuntu";
    in_distro.distro_user = "anna";

    const std::string proxy_without_password =
        R"("proxy_url":"http://proxy.example:3128","proxy_username":"anna",)"
        R"("proxy_has_password":false)";
    const std::string proxy_with_password =
        R"("proxy_url":"http://proxy.example:3128","proxy_username":"anna",)"
        R"("proxy_has_password":true)";
    struct Case {
        const char* name;
        std::optional<ConnectorConfig> config;
        std::function<void()> arrange;
        Shown shown;
    };
    const std::vector<Case> cases{
        {"no config.json", std::nullopt, {}, {}},
        {"no token, a proxy with an empty password",
         proxy_only,
         {},
         {.proxy = proxy_without_password}},
        {"a password of one blank counts", blank_password, {}, {.proxy = proxy_with_password}},
        {"paired, webUrl with its trailing /, a note and start at login",
         paired,
         [&] {
             state().update_note.set("Suche nach Updates");
             write_text(autostart_entry(), "[Desktop Entry]\n");
         },
         {.pairing = R"("paired":true,"box_id":"box-7","relay_url":"wss://relay.example")",
          .web_url = "https://web.example/",
          .proxy = proxy_with_password,
          .note_and_autostart = R"("update_note":"Suche nach Updates","autostart":true)"}},
        {"the configured distribution and user",
         in_distro,
         [&] {
             state().update_note.set(std::nullopt);
             std::filesystem::remove(autostart_entry());
         },
         {.wsl_target = "Ubuntu als anna"}},
        {"WSL not installed",
         std::nullopt,
         [&] { wsl.remove_wsl_exe(); },
         {.wsl_target = "unklar (wsl.exe: No such file or directory (os error 2))"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(config_path());
        if (c.config) {
            ASSERT_TRUE(save_config(*c.config));
        }
        if (c.arrange) {
            c.arrange();
        }
        clear_wsl_target_cache();
        const auto answer = call("get_status");
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_EQ(answer->dump(), record(c.shown)) << c.name;
    }
}

TEST_F(StatusReportTest, TheLogTailAndTheConnectorAsTheyAreNow) {
    start_with_an_empty_log();
    stop_connector(*state().connector.runtime);
    std::filesystem::create_directories(connector_log_path().parent_path());
    write_text(connector_log_path(), "erste\r\nzweite \"Zeile\"\ndritte");
    const auto answer = call("get_status");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["log_tail"].dump(), R"(["erste","zweite \"Zeile\"","dritte"])");
    EXPECT_EQ((*answer)["connector"].dump(),
              fmt::format(R"({{"state":"stopped","pid":null,"restarts":0,"last_error":null,)"
                          R"("log_path":{}}})",
                          nlohmann::json(connector_log_path().string()).dump()));
}

}  // namespace
}  // namespace korvane::testing
