#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "wsl/wsl_bridge.hpp"

namespace korvane {
namespace {

using Args = std::vector<std::string>;

TEST(WslExecCommand, ArgumentsForTargetAndOverride) {
    testing::ScopedEnv env;
    env.set("SystemRoot", "/sys-root");
    struct Case {
        WslTarget target;
        std::optional<std::string> override_user;
        Args expected;
    };
    const Case cases[] = {
        {{"Ubuntu", "anna", false},
         std::nullopt,
         {"-d", "Ubuntu", "-u", "anna", "--exec", "/bin/sh", "-c", "x y"}},
        {{"Ubuntu", "anna", false},
         "root",
         {"-d", "Ubuntu", "-u", "root", "--exec", "/bin/sh", "-c", "x y"}},
        {{std::nullopt, std::nullopt, false}, std::nullopt, {"--exec", "/bin/sh", "-c", "x y"}},
        {{std::nullopt, std::nullopt, false},
         "root",
         {"-u", "root", "--exec", "/bin/sh", "-c", "x y"}},
        {{"korvane", std::nullopt, true},
         std::nullopt,
         {"-d", "korvane", "--exec", "/bin/sh", "-c", "x y"}},
    };
    for (const auto& c : cases) {
        const Command command =
            wsl_exec_command(c.target, c.override_user, {"/bin/sh", "-c", "x y"});
        EXPECT_EQ(command.program, std::filesystem::path("/sys-root/System32/wsl.exe"));
        EXPECT_EQ(command.args, c.expected);
        EXPECT_EQ(command.input.kind(), Stdio::Kind::null);
        EXPECT_TRUE(command.no_window);
    }
}

TEST(WslPlainCommand, PassesExactlyTheArguments) {
    const Command command = wsl_plain_command({"--list", "--quiet"});
    EXPECT_EQ(command.args, (Args{"--list", "--quiet"}));
    EXPECT_EQ(command.input.kind(), Stdio::Kind::null);
    EXPECT_TRUE(command.no_window);
}

TEST(WslExePath, SystemRootAsItStandsOrTheWindowsDefault) {
    testing::ScopedEnv env;
    env.unset("SystemRoot");
    EXPECT_EQ(wsl_exe_path(), std::filesystem::path("C:\\Windows") / "System32" / "wsl.exe");
    env.set("SystemRoot", "");
    EXPECT_EQ(wsl_exe_path(), std::filesystem::path("System32/wsl.exe"));
    env.set("SystemRoot", "bad\xFF");
    EXPECT_EQ(wsl_exe_path(), std::filesystem::path("C:\\Windows") / "System32" / "wsl.exe");
}

}  // namespace
}  // namespace korvane
