#pragma once
// A program whose window `app` a test opens, with the connector's hand-off written by the test
// into the emulated distribution Ubuntu (user anna, WSL's default).

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "config_store/config_file.hpp"
#include "shell/shell_fixture.hpp"

namespace korvane::testing {

inline constexpr std::string_view WEB = "https://web.example";

class AppWindowTest : public ShellTest {
  public:
    std::filesystem::path handoff_file() const {
        return wsl.home_of("Ubuntu", "anna") / ".korvane" / "state" / "loopback.json";
    }
    void write_handoff(const std::string& address, std::optional<std::string> ticket) const {
        nlohmann::json handoff{{"url", address}, {"jwt", "jwt-" + address}, {"boxId", "box-7"}};
        if (ticket) {
            handoff["unlockTicket"] = *ticket;
        }
        write_text(handoff_file(), handoff.dump() + "\n");
    }
    void remove_handoff() const { std::filesystem::remove(handoff_file()); }

    // Stores the configuration after `change` has had its say.
    static void change_config(const std::function<void(ConnectorConfig&)>& change) {
        ConnectorConfig config = load_config().value_or(ConnectorConfig{});
        change(config);
        ASSERT_TRUE(save_config(config));
    }
    static void store_web_url(std::string_view web_url) {
        change_config([&](ConnectorConfig& config) { config.web_url = std::string(web_url); });
    }

    // Paired with Ubuntu, but without a connector bundle: nothing overwrites the hand-off the
    // test writes, and set-up writes bundle_warning().
    void pair_without_connector() {
        add_ubuntu();
        pair("Ubuntu");
        std::filesystem::remove_all(bundle());
    }
    std::string bundle_warning() const {
        return "[desktop] Connector-Resource fehlt unter " + resources().string() +
               " (roh: " + resources().string() + ", scripts/prepare-sidecar.mjs)\n";
    }

    std::optional<framework::headless::WindowRecord> app_window() const {
        return backend().window("app");
    }
    // An opening ends with the focus on the window it built or brought forward.
    bool wait_for_app_focus() const {
        return backend().wait_until([](const auto& b) {
            const auto app = b.window("app");
            return app && app->focused;
        });
    }
    std::size_t app_builds() const {
        return std::ranges::count(backend().created_windows(), std::string("app"));
    }
};

}  // namespace korvane::testing
