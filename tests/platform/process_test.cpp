// Processes on every system, against the probe program beside this one.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <thread>

#include "support/manual_clock.hpp"
#include "support/probe.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

using testing::probe;

// How a child that terminate(code) ended reads: Windows keeps the code, POSIX can only kill.
ExitStatus terminated([[maybe_unused]] std::uint32_t code) {
#ifdef _WIN32
    return ExitStatus::exited(code);
#else
    return ExitStatus::signaled(SIGKILL);
#endif
}

TEST(RunToEnd, KeepsStreamsApartAndReportsTheExitCode) {
    auto result = run_to_end(probe({"both", "out", "err", "3"}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->out, "out");
    EXPECT_EQ(result->err, "err");
    EXPECT_EQ(result->status, ExitStatus::exited(3));
    EXPECT_FALSE(result->timed_out);
}

TEST(RunToEnd, ReadsBothPipesAtOnceSoAFullPipeCannotStallTheChild) {
    // 1 MiB to standard error before anything on standard output: a reader that drained
    // standard output first would wait forever on a child blocked on the full error pipe.
    auto result = run_to_end(probe({"big", "1048576"}));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->err.size(), 1048576u);
    EXPECT_EQ(result->out.size(), 1048576u);
}

TEST(RunToEnd, AChildThatEndsWithinItsLimitIsNotTouched) {
    testing::ManualClockScope clock;
    auto result = run_to_end(probe({"both", "out", "", "4"}), std::chrono::seconds(30));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_FALSE(result->timed_out);
    EXPECT_EQ(result->out, "out");
    EXPECT_EQ(result->status, ExitStatus::exited(4));
}

// A child that never ends, and one whose own child keeps the pipes open after the child has
// been ended (and writes "late" into them ten seconds after its start): both are given up when
// the limit has passed on the program's clock, with what they wrote until then.
TEST(RunToEnd, AChildPastItsLimitIsTerminatedWithWhatItWrote) {
    for (const char* mode : {"hang", "hang-with-child"}) {
        SCOPED_TRACE(mode);
        testing::ManualClockScope clock;
        std::optional<SysResult<Output>> result;
        std::thread runner([&] { result = run_to_end(probe({mode}), std::chrono::seconds(30)); });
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
        EXPECT_EQ((*result)->status, terminated(1));
    }
}

// A NUL ends a C string and the Windows command line alike: the argument would arrive cut, or
// with every argument after it dropped. The start is refused instead, before anything runs.
TEST(Spawn, RefusesAnArgumentHoldingANulCharacter) {
#ifdef _WIN32
    constexpr int INVALID_ARGUMENT = 87;  // ERROR_INVALID_PARAMETER
#else
    constexpr int INVALID_ARGUMENT = 22;  // EINVAL
#endif
    const std::string nul("\0", 1);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"args", "before", "cwd" + nul + "rest", "after"}, "Argument 3 enthaelt ein NUL-Zeichen"},
        {{"args", nul}, "Argument 2 enthaelt ein NUL-Zeichen"},
        {{"args", "x", "y", "end" + nul}, "Argument 4 enthaelt ein NUL-Zeichen"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        auto result = run_to_end(probe(args));
        ASSERT_FALSE(result) << "started with: " << result->out;
        EXPECT_EQ(result.error().code, INVALID_ARGUMENT);
        EXPECT_EQ(result.error().message, message);
    }
}

TEST(Spawn, StandardInputIsTheNullDeviceUnlessDataIsPiped) {
    auto unpiped = run_to_end(probe({"stdin"}));
    ASSERT_TRUE(unpiped) << unpiped.error().text();
    EXPECT_EQ(unpiped->out, "end");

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

TEST(Spawn, PipesStandardInputAndAppendsOutputAndErrorToAGivenFile) {
    testing::TempDir dir;
    const auto log = dir / "connector.log";
    testing::write_text(log, "earlier\n");
    auto file = FileHandle::open_append(log);
    ASSERT_TRUE(file) << file.error().text();
    auto err = file->duplicate();
    ASSERT_TRUE(err) << err.error().text();
    Command command = probe({"echo", "to-err\n"});
    command.input = Stdio::piped();
    command.output = Stdio::file(std::move(*file));
    command.error = Stdio::file(std::move(*err));
    auto child = spawn(std::move(command));
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(child->input().write_all("from-pipe\n"));
    child->input().close();
    EXPECT_EQ(child->wait(), ExitStatus::exited(0));
    EXPECT_EQ(testing::read_text(log), "earlier\nfrom-pipe\nto-err\n");
}

// A child whose other stream goes elsewhere: the one pipe's end is the end of the reading.
TEST(ReadToEnds, EndsWithTheOnePipedStream) {
    // Time runs: a reading that waited for the other stream would end at the deadline below.
    testing::ManualClockScope clock;
    clock->set_free_running(true);
    for (const bool output_piped : {true, false}) {
        SCOPED_TRACE(output_piped ? "output piped" : "error piped");
        Command command = probe({"both", "to-out", "to-err", "0"});
        (output_piped ? command.output : command.error) = Stdio::piped();
        (output_piped ? command.error : command.output) = Stdio::null();
        auto child = spawn(std::move(command));
        ASSERT_TRUE(child) << child.error().text();
        std::string out, err;
        const auto read = read_to_ends(*child, clock->now() + std::chrono::seconds(10), out, err);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_FALSE(*read) << "stopped at the deadline instead of at the pipe's end";
        EXPECT_EQ(out, output_piped ? "to-out" : "");
        EXPECT_EQ(err, output_piped ? "" : "to-err");
        EXPECT_EQ(child->wait(), ExitStatus::exited(0));
    }
}

TEST(Child, TryWaitDoesNotBlockAndTerminateEndsTheChildWithItsCode) {
    for (const std::uint32_t code : {1u, 0xC000013Au}) {
        auto child = spawn(probe({"hang"}));
        ASSERT_TRUE(child) << child.error().text();
        EXPECT_GT(child->id(), 0u);
        auto running = child->try_wait();
        ASSERT_TRUE(running);
        EXPECT_FALSE(running->has_value());

        ASSERT_TRUE(child->terminate(code));
        const auto status = child->wait();
        EXPECT_EQ(status, terminated(code));
        // The status stays readable after the child has been reaped.
        EXPECT_EQ(child->try_wait().value(), std::optional(status.value()));
        EXPECT_TRUE(child->terminate(code)) << "an ended child needs no termination";
    }
}

TEST(Child, WaitUntilGivesTheStatusOrNothingAtTheDeadline) {
    testing::ManualClockScope clock;
    auto quick = spawn(probe({"both", "", "", "2"}));
    ASSERT_TRUE(quick) << quick.error().text();
    EXPECT_EQ(quick->wait_until(clock->now() + std::chrono::seconds(5)).value(),
              std::optional(ExitStatus::exited(2)));
    auto slow = spawn(probe({"hang"}));
    ASSERT_TRUE(slow) << slow.error().text();
    EXPECT_EQ(slow->wait_until(clock->now()).value(), std::nullopt);
    ASSERT_TRUE(slow->terminate(1));
    EXPECT_EQ(slow->wait(), terminated(1));
}

}  // namespace
}  // namespace korvane
