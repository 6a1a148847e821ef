// The running program: its arguments as the system keeps them, and its start anew.

#include "platform/executable.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// Built beside this test program.
std::filesystem::path probe() {
    return current_executable().value().parent_path() / ARGUMENTS_PROBE_NAME;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class RunningProgram : public ::testing::Test {
  public:
    std::filesystem::path file() const { return dir / "arguments"; }
    // Arguments that a naive split of the command line would get wrong.
    std::vector<std::string> given() const {
        return {path_text(file()),
                "zwei W\xC3\xB6rter",
                "",
                "a\"b\\",
                "c\\\\",
                "korvane://pair?relay=wss://r&box=b"};
    }
    // What the probe sees: its own name first, then the arguments as given.
    std::vector<std::string> seen() const {
        std::vector<std::string> all{path_text(probe())};
        const auto rest = given();
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    testing::TempDir dir;
};

TEST_F(RunningProgram, ItsArgumentsAreTheCommandLineItWasStartedWith) {
    Command command;
    command.program = probe();
    command.args = given();
    auto ran = run_to_end(std::move(command));
    ASSERT_TRUE(ran) << ran.error().text();
    ASSERT_TRUE(ran->status.success()) << ran->status.text();
    EXPECT_EQ(lines_of(testing::read_text(file())), seen());
}

TEST_F(RunningProgram, ARelaunchStartsItOnItsOwnWithTheArguments) {
    ASSERT_TRUE(relaunch(probe(), given()));
    ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(file()); }));
    EXPECT_EQ(lines_of(testing::read_text(file())), seen());
}

TEST_F(RunningProgram, ARelaunchThatCannotStartSaysWhy) {
    const auto missing = relaunch(dir / "missing", {});
    ASSERT_FALSE(missing);
    // ENOENT on POSIX, ERROR_FILE_NOT_FOUND on Windows.
    EXPECT_EQ(missing.error().code, 2) << missing.error().text();
}

}  // namespace
}  // namespace korvane
