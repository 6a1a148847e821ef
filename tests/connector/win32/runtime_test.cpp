// The connector runtime's own uses of Windows: the configuration piped into wsl.exe, and the end
// of a connector process that does not leave by itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config_store/config_file.hpp"
#include "connector/installation.hpp"
#include "connector/supervisor.hpp"
#include "support/manual_clock.hpp"
#include "support/probe.hpp"
#include "support/wsl_standin.hpp"

namespace korvane {
namespace {

TEST(Win32PushConfig, TheStoredFileGoesThroughStandardInput) {
    testing::TempDir home;
    testing::ScopedEnv env;
    env.set("KORVANE_HOME", home.path().string());
    ConnectorConfig config;
    config.relay_url = "wss://relay";
    config.box_id = "box-1";
    config.connector_token = "t\xC3\xB6ken";
    ASSERT_TRUE(save_config(config));
    testing::WslStandIn wsl(nlohmann::json::array({{{"args", {"-d", "Ubuntu"}}, {"stdin", true}}}));

    EXPECT_EQ(push_config({"Ubuntu", std::nullopt, false}), Result<void>());
    ASSERT_EQ(wsl.calls().size(), 1u);
    EXPECT_EQ(wsl.calls()[0].stdin_text, serialize_config(config));
    EXPECT_EQ(
        wsl.calls()[0].args,
        (std::vector<std::string>{
            "-d", "Ubuntu", "--exec", "/bin/sh", "-c",
            R"(umask 077 && mkdir -p "$HOME/.korvane" && cat > "$HOME/.korvane/config.json")"}));
}

// A connector whose distribution does not end it: the kill request, made again every five exit
// tests while wsl.exe lives, and forty exit tests 100 ms apart; then wsl.exe is terminated with
// exit code 1.
TEST(Win32KillConnector, TerminatesWithExitCodeOneAfterFortyExitTests) {
    testing::WslStandIn wsl(nlohmann::json::array(
        {{{"args", {"--list", "--quiet"}}, {"out", "Ubuntu\r\n"}, {"utf16", true}},
         {{"args", {"--exec"}}}}));
    testing::ManualClockScope clock;
    auto child = spawn(testing::probe({"hang"}));
    ASSERT_TRUE(child) << child.error().text();

    std::atomic<bool> done{false};
    std::thread killer([&] {
        kill_connector(*child);
        done = true;
    });
    int exit_tests = 0;
    while (!done) {
        if (clock->wait_for_sleep_of(std::chrono::milliseconds(100), 1,
                                     std::chrono::milliseconds(50))) {
            ++exit_tests;
            clock->advance(std::chrono::milliseconds(100));
        }
    }
    killer.join();
    EXPECT_EQ(exit_tests, 40);
    EXPECT_EQ(child->try_wait().value(), std::optional(ExitStatus::exited(1)));
    // The listing, then eight requests (before exit tests 1, 6, ..., 36).
    const auto calls = wsl.calls();
    ASSERT_EQ(calls.size(), 9u);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].args,
                  (std::vector<std::string>{"--exec", "/bin/sh", "-c",
                                            "pkill -TERM -f 'connector.mjs' || true"}))
            << "call " << i;
    }
}

}  // namespace
}  // namespace korvane
