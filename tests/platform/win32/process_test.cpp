// Processes on the Windows API, against the probe program beside this one: the command line,
// the console window, the search for a bare name, UTF-16 output.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "support/probe.hpp"

namespace korvane {
namespace {

using testing::probe;

std::string run_probe(std::vector<std::string> args) {
    auto result = run_to_end(probe(std::move(args)));
    EXPECT_TRUE(result) << result.error().text();
    return result ? result->out : std::string();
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
