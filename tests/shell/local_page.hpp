#pragma once
// The program (with the helpers for window `app`) and the local page acting: commands called
// from window `main` through the bridge, the events the page listens to, and what it received.

#include <string>
#include <utility>
#include <vector>

#include "config_store/connector_config.hpp"
#include "framework/json.hpp"
#include "platform/result.hpp"
#include "shell/app_window_fixture.hpp"

namespace korvane::testing {

// The pairing the tests store: relay, box "box-7" and token "token-7", nothing else.
inline ConnectorConfig paired_config() {
    ConnectorConfig config;
    config.relay_url = "wss://relay.example";
    config.box_id = "box-7";
    config.connector_token = "token-7";
    return config;
}

class LocalPageTest : public AppWindowTest {
  public:
    // The page in window `main` calls the command.
    Result<framework::Json> call(const std::string& command,
                                 framework::Json args = framework::Json::object()) {
        open_local_page_once();
        return backend().invoke("main", command, std::move(args));
    }

    // The page is there once window `main` has been shown: unless it was, the person opens
    // "Pairing and status" and closes the window again, which keeps the page.
    void open_local_page_once() {
        if (backend().window("main")->loaded.empty()) {
            backend().select_tray_item("pair");
            ASSERT_TRUE(backend().request_close("main"));
        }
    }

    // The page listens to the program's two events.
    void listen_to_pairing_events() {
        for (const char* event : {"korvane://paired", "korvane://pair-error"}) {
            ASSERT_TRUE(call("event:listen", {{"event", event}}));
        }
    }

    // What the page in window `main` has received, oldest first, once the events sent so far
    // (which the main thread delivers) are through.
    std::vector<std::pair<std::string, framework::Json>> page_events() const {
        (void)app().run_on_main([] {});
        return backend().window("main")->events;
    }
};

}  // namespace korvane::testing
