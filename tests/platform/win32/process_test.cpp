// Processes on the Windows API, against the probe program beside this one.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/executable.hpp"
#include "platform/text.hpp"
#include "support/manual_clock.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

Command probe(std::vector<std::string> args) {
    Command command;
    command.program = current_executable().value().parent_path() / "platform_probe.exe";
    command.args = std::move(args);
    return command;
}

std::string run_probe(std::vector<std::string> args) {
    auto result = run_to_end(probe(std::move(args)));
    EXPECT_TRUE(result) << result.error().text();
    return result ? result->out : std::string();
}

TEST(Win32RunToEnd, KeepsStreamsApartAndReportsTheExitCode) {
    auto result = run_to_end(probe({"both", "out", "err", "3"}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out, "out");
    EXPECT_EQ(result->err, "err");
    EXPECT_EQ(result->status, ExitStatus::exited(3));
    EXPECT_FALSE(result->timed_out);
}

TEST(Win32RunToEnd, ReadsBothPipesAtOnceSoAFullPipeCannotStallTheChild) {
    auto result = run_to_end(probe({"big", "1048576"}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->err.size(), 1048576u);
    EXPECT_EQ(result->out.size(), 1048576u);
}

TEST(Win32Spawn, StandardInputIsTheNullDeviceUnlessDataIsPiped) {
    EXPECT_EQ(run_probe({"stdin"}), "end");

    Command command = probe({"echo"});
    command.input = Stdio::piped();
    command.output = Stdio::piped();
    auto child = spawn(std::move(command));
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->input().write_all("from the pipe\n"));
    child->input().close();
    std::string out, err;
    ASSERT_TRUE(read_to_ends(*child, std::nullopt, out, err));
    EXPECT_EQ(out, "from the pipe\n");
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
}

// The command line the child splits is the arguments as they were given, whatever they hold.
TEST(Win32Spawn, EveryArgumentReachesTheChildUnchanged) {
    const std::vector<std::string> args{"plain",
                                        "two words",
                                        "",
                                        "quote\"inside",
                                        "trailing\\",
                                        "C:\\path with\\blank\\",
                                        "back\\\\slash \"quoted\"",
                                        "\\\\?\\C:\\Users\\a",
                                        "tab\there",
                                        "umlaut \xC3\xA4 and \xF0\x9F\x98\x80"};
    std::vector<std::string> given{"args"};
    given.insert(given.end(), args.begin(), args.end());
    std::string expected;
    for (const auto& arg : args) {
        expected += arg + "\n";
    }
    EXPECT_EQ(run_probe(given), expected);
}

TEST(Win32Spawn, CreateNoWindowGivesTheChildNoConsoleWindow) {
    Command hidden = probe({"console"});
    hidden.no_window = true;
    auto result = run_to_end(std::move(hidden));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out, "none");
}

TEST(Win32Spawn, OutputAndErrorAppendToAGivenFile) {
    testing::TempDir dir;
    const auto log = dir / "connector.log";
    testing::write_text(log, "earlier\n");
    auto file = FileHandle::open_append(log);
    ASSERT_TRUE(file) << file.error().text();
    auto err = file->duplicate();
    ASSERT_TRUE(err) << err.error().text();
    Command command = probe({"both", "to-out\n", "to-err\n", "0"});
    command.output = Stdio::file(std::move(*file));
    command.error = Stdio::file(std::move(*err));
    auto child = spawn(std::move(command));
    ASSERT_TRUE(child) << child.error().text();
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
    EXPECT_EQ(testing::read_text(log), "earlier\nto-out\nto-err\n");
}

TEST(Win32Spawn, FindsABareProgramNameAndReportsAMissingProgram) {
    auto found = run_to_end({.program = "cmd", .args = {"/c", "exit 5"}});
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->status, ExitStatus::exited(5));

    auto missing = run_to_end({.program = "C:\\nowhere\\program.exe", .args = {}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text().ends_with(" (os error 3)") ||
                missing.error().text().ends_with(" (os error 2)"))
        << missing.error().text();
}

TEST(Win32Child, TerminateEndsTheChildWithTheGivenExitCode) {
    for (const std::uint32_t code : {1u, 0xC000013Au}) {
        auto child = spawn(probe({"hang"}));
        ASSERT_TRUE(child) << child.error().text();
        EXPECT_GT(child->id(), 0u);
        auto running = child->try_wait();
        ASSERT_TRUE(running);
        EXPECT_FALSE(running->has_value());
        ASSERT_TRUE(child->terminate(code));
        EXPECT_EQ(child->wait(), ExitStatus::exited(code));
        EXPECT_TRUE(child->terminate(code)) << "an ended child needs no termination";
    }
}

TEST(Win32RunToEnd, AChildPastItsLimitIsTerminatedWithWhatItWrote) {
    testing::ManualClockScope clock;
    std::optional<SysResult<Output>> result;
    std::thread runner([&] { result = run_to_end(probe({"hang"}), std::chrono::seconds(30)); });
    // A program takes a moment to start under Wine.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    clock->advance(std::chrono::seconds(29));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(result.has_value()) << "given up before its limit";
    clock->advance(std::chrono::seconds(1));
    runner.join();
    ASSERT_TRUE(*result) << (*result).error().text();
    EXPECT_TRUE((*result)->timed_out);
    EXPECT_EQ((*result)->out, "started");
    EXPECT_EQ((*result)->status, ExitStatus::exited(1));
}

TEST(Win32ChildWaitUntil, GivesTheStatusOrNothingAtTheDeadline) {
    testing::ManualClockScope clock;
    auto quick = spawn(probe({"both", "", "", "2"}));
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->wait_until(clock->now() + std::chrono::seconds(5)).value(),
              std::optional(ExitStatus::exited(2)));
    auto slow = spawn(probe({"hang"}));
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->wait_until(clock->now()).value(), std::nullopt);
    ASSERT_TRUE(slow->terminate(1));
    EXPECT_EQ(slow->wait(), ExitStatus::exited(1));
}

// What wsl.exe prints about itself is UTF-16 little-endian; it arrives as those bytes.
TEST(Win32RunToEnd, Utf16OutputArrivesAsItsBytes) {
    const std::string listing =
        "Ubuntu\r\n\xC3\x9C"
        "bersicht\r\n";
    auto result = run_to_end(probe({"utf16", listing}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out.size(), 2 * utf8_code_points(listing).size());
    EXPECT_EQ(utf16le_lossy(result->out), listing);
}

}  // namespace
}  // namespace korvane
