// Processes on POSIX: signals, the search path, the web views' variables.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

#include "platform/env.hpp"
#include "platform/posix/web_view_env.hpp"
#include "platform/web_view_audio.hpp"
#include "support/scoped_env.hpp"

namespace korvane {
namespace {

Command shell(const std::string& script) {
    Command command;
    command.program = "/bin/sh";
    command.args = {"-c", script};
    return command;
}

TEST(ExitStatus, Texts) {
    const std::pair<ExitStatus, std::string> cases[] = {
        {ExitStatus::exited(0), "exit code: 0"},
        {ExitStatus::exited(1), "exit code: 1"},
        {ExitStatus::exited(0x7FFFFFFF), "exit code: 2147483647"},
        {ExitStatus::exited(0x80000000), "exit code: 0x80000000"},
        {ExitStatus::exited(0xC000013A), "exit code: 0xc000013a"},
        {ExitStatus::exited(0xFFFFFFFF), "exit code: 0xffffffff"},
        {ExitStatus::signaled(SIGKILL), "signal: 9 (SIGKILL)"},
        {ExitStatus::signaled(SIGTERM), "signal: 15 (SIGTERM)"},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(status.text(), text);
    }
    EXPECT_TRUE(ExitStatus::exited(0).success());
    EXPECT_FALSE(ExitStatus::signaled(SIGKILL).success());
    EXPECT_EQ(ExitStatus::signaled(SIGKILL).code(), std::nullopt);
}

TEST(RunToEnd, ReportsAProgramThatCannotStart) {
    Command command;
    command.program = "/nonexistent/program";
    auto result = run_to_end(std::move(command));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "No such file or directory (os error 2)");
}

TEST(Spawn, FindsABareProgramNameOnThePath) {
    Command command;
    command.program = "sh";
    command.args = {"-c", "exit 0"};
    auto result = run_to_end(std::move(command));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_TRUE(result->status.success());
}

TEST(Spawn, TheWebViewsVariablesStayOutOfEveryChildsEnvironment) {
    testing::ScopedEnv env;
    env.set("KORVANE_T_SHARED", "for everyone");
    env.unset("KORVANE_T_WEB_VIEW");
    set_web_view_env_var("KORVANE_T_WEB_VIEW", "web views only");
    // Set for this process, which the web-view toolkit's launches take as it is.
    EXPECT_EQ(env_var("KORVANE_T_WEB_VIEW"), "web views only");
    EXPECT_EQ(web_view_env_names(), std::vector<std::string>{"KORVANE_T_WEB_VIEW"});

    for (const std::string program : {"env", "/usr/bin/env"}) {
        Command command;
        command.program = program;
        auto result = run_to_end(std::move(command));
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(result->out.find("KORVANE_T_WEB_VIEW"), std::string::npos) << result->out;
        EXPECT_NE(result->out.find("KORVANE_T_SHARED=for everyone\n"), std::string::npos)
            << result->out;
    }
    const std::vector<std::string> entries = child_environment();
    EXPECT_NE(std::ranges::find(entries, "KORVANE_T_SHARED=for everyone"), entries.end());
    EXPECT_TRUE(std::ranges::none_of(
        entries, [](const std::string& entry) { return entry.starts_with("KORVANE_T_WEB_VIEW"); }));
}

TEST(Spawn, WritingToAChildThatClosedItsInputFailsInsteadOfEndingUs) {
    Command command = shell("exec 0<&-; sleep 0.05");
    command.input = Stdio::piped();
    auto child = spawn(std::move(command));
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait());
    const std::string big(1 << 20, 'x');
    auto written = child->input().write_all(big);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, EPIPE);
}

TEST(Child, ChildrenGetTheDefaultSigpipeDisposition) {
    // The program ignores SIGPIPE for itself; a child must not inherit that.
    auto result = run_to_end(shell("yes | head -c 1 >/dev/null; echo \"$?\""));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out, "0\n");
    auto sig = run_to_end(shell("grep SigIgn /proc/self/status"));
    ASSERT_TRUE(sig);
    // SIGPIPE is signal 13: bit 12 of the mask.
    const auto mask = std::stoull(sig->out.substr(sig->out.find(':') + 1), nullptr, 16);
    EXPECT_EQ(mask & (1ull << 12), 0u);
}

}  // namespace
}  // namespace korvane
