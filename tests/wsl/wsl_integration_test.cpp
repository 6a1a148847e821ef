// The bridge and the target selection against the WSL emulator, through real processes.
#include <gtest/gtest.h>

#include <chrono>

#include "config_store/config_file.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/wsl_emulator.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_target.hpp"

namespace korvane {
namespace {

using namespace std::chrono_literals;

class WslIntegrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("KORVANE_HOME", (dir / "home").string());
        clear_wsl_target_cache();
    }
    // Stands still unless a test moves it.
    testing::ManualClockScope clock;
    testing::TempDir dir;
    testing::ScopedEnv env;
    testing::WslEmulator wsl{dir};
};

TEST_F(WslIntegrationTest, RunInWslRunsAsTheUserAndKeepsOutputUntrimmed) {
    wsl.add_distro("Ubuntu", "anna");
    wsl.add_user("Ubuntu", "bob");
    const WslTarget target{"Ubuntu", std::nullopt, false};
    EXPECT_EQ(run_in_wsl(target, std::nullopt, {"/bin/sh", "-c", "echo \"$USER $HOME\""}),
              "anna /home/anna\n");
    EXPECT_EQ(run_in_wsl(target, "bob", {"/bin/sh", "-c", "echo \"$USER\""}), "bob\n");
    EXPECT_EQ(run_in_wsl({"Ubuntu", "bob", false}, "root", {"/bin/sh", "-c", "echo $HOME"}),
              "/root\n");
    // Arguments after the program reach it unchanged, spaces and quotes included.
    EXPECT_EQ(run_in_wsl(target, std::nullopt,
                         {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "\"q\"", ""}),
              "a b|\"q\"||");
}

TEST_F(WslIntegrationTest, RunInWslFailuresGiveTheTrimmedErrorOutputOnly) {
    wsl.add_distro("Ubuntu");
    const WslTarget target{"Ubuntu", std::nullopt, false};
    EXPECT_EQ(
        run_in_wsl(target, std::nullopt, {"/bin/sh", "-c", "echo out; echo ' bad \n' >&2; exit 1"}),
        fail("bad"));
    EXPECT_EQ(run_in_wsl(target, std::nullopt, {"/bin/sh", "-c", "echo only-out; exit 1"}),
              fail(""));
    // wsl.exe's own failure for an unknown distribution goes to standard output: no text.
    EXPECT_EQ(run_in_wsl({"Nope", std::nullopt, false}, std::nullopt, {"/bin/true"}), fail(""));
    EXPECT_EQ(run_in_wsl(target, std::nullopt, {"/bin/sh", "-c", "printf 'a\\377b'"}),
              "a\xEF\xBF\xBD"
              "b");

    wsl.remove_wsl_exe();
    EXPECT_EQ(run_in_wsl(target, std::nullopt, {"/bin/true"}),
              fail("wsl.exe: No such file or directory (os error 2)"));
}

TEST_F(WslIntegrationTest, ListDistrosDecodesTheUtf16Listing) {
    wsl.add_distro("Ubuntu");
    wsl.add_distro("Debian");
    const auto listing = list_distros();
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(*listing, "Ubuntu\r\nDebian\r\n");
    EXPECT_EQ(listed_distro_names(*listing), (std::vector<std::string>{"Ubuntu", "Debian"}));
}

TEST_F(WslIntegrationTest, AWslWithoutDistributionsListsNothing) {
    EXPECT_EQ(list_distros(), "");
    // ...so the own distribution is chosen.
    EXPECT_EQ(current_wsl_target(), (WslTarget{"korvane", "korvane", true}));
}

TEST_F(WslIntegrationTest, ListingFailures) {
    wsl.add_distro("Ubuntu");
    wsl.fail_listing_on_stderr("Der Dienst antwortet nicht.\r\n");
    EXPECT_EQ(list_distros(), fail("WSL nicht bereit: Der Dienst antwortet nicht."));
    wsl.clear_faults();
    wsl.fail_listing_on_stdout("  Virtualisierung ist aus.\r\nError code: Wsl/0x80370102\r\n");
    EXPECT_EQ(list_distros(),
              fail("WSL nicht bereit: Virtualisierung ist aus.\r\nError code: Wsl/0x80370102"));
    wsl.clear_faults();
    wsl.list_bytes("Ubu\xFFntu\n");
    EXPECT_EQ(list_distros(), "Ubu\xEF\xBF\xBDntu\n");
    wsl.remove_wsl_exe();
    EXPECT_EQ(list_distros(), fail("wsl.exe: No such file or directory (os error 2)"));
}

TEST_F(WslIntegrationTest, CurrentTargetIsCachedForUnderFiveSeconds) {
    wsl.add_distro("Ubuntu");
    ASSERT_EQ(current_wsl_target(), (WslTarget{std::nullopt, std::nullopt, false}));
    EXPECT_EQ(wsl.invocations(), 1u);

    clock->advance(4900ms);
    EXPECT_TRUE(current_wsl_target());
    EXPECT_EQ(wsl.invocations(), 1u);

    clock->advance(100ms);  // five seconds after the store
    EXPECT_TRUE(current_wsl_target());
    EXPECT_EQ(wsl.invocations(), 2u);

    clear_wsl_target_cache();
    EXPECT_TRUE(current_wsl_target());
    EXPECT_EQ(wsl.invocations(), 3u);
}

TEST_F(WslIntegrationTest, FailuresAreNeverCached) {
    wsl.add_distro("Ubuntu");
    ConnectorConfig config;
    config.distro = "Arch";
    ASSERT_TRUE(save_config(config));
    for (std::size_t call = 1; call <= 3; ++call) {
        EXPECT_EQ(current_wsl_target(),
                  fail("Die Distribution \"Arch\" aus der Config gibt es auf diesem Rechner nicht "
                       "(vorhanden: Ubuntu)"));
        EXPECT_EQ(wsl.invocations(), call);
    }
    wsl.fail_listing_on_stderr("kaputt");
    EXPECT_EQ(current_wsl_target(), fail("WSL nicht bereit: kaputt"));
    EXPECT_EQ(wsl.invocations(), 4u);
    // A configuration change shows once the cache is cleared.
    wsl.clear_faults();
    config.distro = "Ubuntu";
    ASSERT_TRUE(save_config(config));
    EXPECT_EQ(current_wsl_target(), (WslTarget{"Ubuntu", std::nullopt, false}));
}

}  // namespace
}  // namespace korvane
