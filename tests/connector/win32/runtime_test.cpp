// The connector runtime's own uses of Windows: the digest of a file, the configuration piped into
// wsl.exe, and the end of a connector process that does not leave by itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config_store/config_file.hpp"
#include "connector/installation.hpp"
#include "connector/sha256_file.hpp"
#include "connector/supervisor.hpp"
#include "platform/executable.hpp"
#include "platform/paths.hpp"
#include "support/manual_clock.hpp"
#include "support/wsl_standin.hpp"

namespace korvane {
namespace {

TEST(Win32Sha256File, DigestOfContentAndTheSystemsError) {
    testing::TempDir dir;
    testing::write_text(dir / "abc", "abc");
    EXPECT_EQ(sha256_file(dir / "abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testing::write_text(dir / "big", std::string(1048576 + 3, 'a'));
    EXPECT_EQ(sha256_file(dir / "big"),
              "f5e25b6b994188fdb721357d459785dc479934edfd40f95658a45ab2ce2d8027");
    const auto missing = sha256_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with(display_path(dir / "missing") + ": "))
        << missing.error();
    EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
}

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

// A connector whose distribution does not end it: after the kill request and forty exit tests
// 100 ms apart, wsl.exe is terminated with exit code 1.
TEST(Win32KillConnector, TerminatesWithExitCodeOneAfterFortyExitTests) {
    testing::WslStandIn wsl(nlohmann::json::array(
        {{{"args", {"--list", "--quiet"}}, {"out", "Ubuntu\r\n"}, {"utf16", true}},
         {{"args", {"--exec"}}}}));
    testing::ManualClockScope clock;
    Command command;
    command.program = current_executable().value().parent_path() / "platform_probe.exe";
    command.args = {"hang"};
    auto child = spawn(std::move(command));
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
    const auto calls = wsl.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"--exec", "/bin/sh", "-c",
                                                       "pkill -TERM -f 'connector.mjs' || true"}));
}

}  // namespace
}  // namespace korvane
