// The connector's start script, run by a real /bin/sh in a scratch home folder with a stand-in
// for node that reports what it was started with.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "connector/supervisor_round.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

// Each test gets an empty home and a root holding an installed node script and an empty connector
// entry file, the layout the start script falls back to.
class StartScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = dir / "home";
        root = dir / "root";
        make_node(root / "node" / "bin" / "node", "installed-node");
        testing::write_text(root / "connector" / "lib" / "connector.mjs", "");
    }

    // The script prints its name, its first argument, its working folder and two environment
    // values on one line, and is made executable so the start script can run it.
    static void make_node(const std::filesystem::path& path, const std::string& name) {
        testing::write_text(path, fmt::format("#!/bin/sh\necho \"{} $1 cwd=$(pwd) "
                                              "profile=$KORVANE_PROFILE agent=$AGENT_CWD\"\n",
                                              name));
        ::chmod(path.c_str(), 0755);
    }

    // env -i clears the environment so only HOME and PATH reach the script; its three placeholders
    // get the staged folder and the root twice, and sh becomes $0 so extra arguments arrive as $1
    // onwards.
    std::string run(const std::vector<std::string>& extra = {}) {
        Command command;
        command.program = "/usr/bin/env";
        command.args = {"-i",
                        "HOME=" + home.string(),
                        "PATH=/usr/bin:/bin",
                        "/bin/sh",
                        "-c",
                        fmt::format(fmt::runtime(CONNECTOR_START_SCRIPT),
                                    (home / ".korvane" / "connector-staged").string(),
                                    root.string(), root.string()),
                        "sh"};
        command.args.insert(command.args.end(), extra.begin(), extra.end());
        std::filesystem::create_directories(home);
        auto output = run_to_end(std::move(command));
        // A failed or non-zero run fails the test, yet whatever output exists is still returned
        // for the checks that follow.
        EXPECT_TRUE(output && output->status.success()) << (output ? output->err : "");
        return output ? output->out : "";
    }

    std::filesystem::path staged() const { return home / ".korvane" / "connector-staged"; }

    testing::TempDir dir;
    std::filesystem::path home, root;
};

TEST_F(StartScriptTest, RunsTheInstalledConnectorInTheWorkingFolder) {
    std::filesystem::create_directories(dir / "work");
    // The folder given as first argument becomes both the current folder and AGENT_CWD, and the
    // profile is local.
    EXPECT_EQ(run({(dir / "work").string()}),
              fmt::format("installed-node {0}/connector/lib/connector.mjs cwd={1} profile=local "
                          "agent={1}\n",
                          root.string(), (dir / "work").string()));
}

TEST_F(StartScriptTest, AMissingWorkingFolderFallsBackToHome) {
    // A folder that does not exist, and no folder at all, both leave the connector running in
    // HOME.
    EXPECT_NE(run({(dir / "nowhere").string()}).find("cwd=" + home.string() + " "),
              std::string::npos);
    EXPECT_NE(run().find("agent=" + home.string()), std::string::npos);
}

TEST_F(StartScriptTest, AStagedUpdateRunsThreeTimesThenIsRemoved) {
    testing::write_text(staged() / "current" / "lib" / "connector.mjs", "");
    make_node(staged() / "current" / "node" / "bin" / "node", "staged-node");
    // Each start through the staged tree raises the count in attempts by one; the fourth start
    // goes back to the installed connector and removes both the tree and the counter.
    for (int start = 1; start <= 3; ++start) {
        EXPECT_TRUE(run().starts_with("staged-node " + (staged() / "current").string())) << start;
        EXPECT_EQ(testing::read_text(staged() / "attempts"), fmt::format("{}\n", start));
    }
    EXPECT_TRUE(run().starts_with("installed-node "));
    EXPECT_FALSE(std::filesystem::exists(staged() / "current"));
    EXPECT_FALSE(std::filesystem::exists(staged() / "attempts"));
}

TEST_F(StartScriptTest, AStagedTreeWithoutItsOwnNodeUsesTheInstalledRuntime) {
    testing::write_text(staged() / "current" / "lib" / "connector.mjs", "");
    testing::write_text(staged() / "attempts", "");  // cut short by a crash: counts as 0
    const auto out = run();
    // The staged connector runs, but under the installed node since the tree has none, and the
    // count restarts at 1.
    EXPECT_TRUE(out.starts_with("installed-node " + (staged() / "current").string())) << out;
    EXPECT_EQ(testing::read_text(staged() / "attempts"), "1\n");
}

}  // namespace
}  // namespace korvane
