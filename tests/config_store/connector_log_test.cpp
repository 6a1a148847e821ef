#include "config_store/connector_log.hpp"

#include <gtest/gtest.h>

#include "config_store/home.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvane {
namespace {

class ConnectorLogTest : public ::testing::Test {
  protected:
    void SetUp() override { env.set("KORVANE_HOME", (dir / "home").string()); }
    std::filesystem::path log() const { return dir / "home" / "state" / "connector.log"; }
    std::filesystem::path old_log() const { return dir / "home" / "state" / "connector.log.1"; }
    testing::TempDir dir;
    testing::ScopedEnv env;
};

TEST_F(ConnectorLogTest, FirstLineCreatesTheFoldersAndLinesAreWrittenUnchanged) {
    ::testing::internal::CaptureStdout();
    log_line("[distro] eins");
    log_line("");
    log_line("zwei\ndrei");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[distro] eins\n\nzwei\ndrei\n");
    EXPECT_EQ(testing::read_text(log()), "[distro] eins\n\nzwei\ndrei\n");
}

TEST_F(ConnectorLogTest, RotatesOnlyAboveTheLimitReplacingTheOldGeneration) {
    testing::write_text(old_log(), "older");
    testing::write_text(log(), std::string(LOG_ROTATE_BYTES, 'a'));
    log_line("x");
    EXPECT_EQ(std::filesystem::file_size(log()), LOG_ROTATE_BYTES + 2);
    EXPECT_EQ(testing::read_text(old_log()), "older");

    log_line("y");  // now above the limit: moved before the line is written
    EXPECT_EQ(testing::read_text(log()), "y\n");
    EXPECT_EQ(std::filesystem::file_size(old_log()), LOG_ROTATE_BYTES + 2);
}

TEST_F(ConnectorLogTest, AHandleOpenedBeforeARotationKeepsWritingToTheMovedFile) {
    auto early = open_connector_log();
    ASSERT_TRUE(early);
    testing::write_text(log(), std::string(LOG_ROTATE_BYTES + 1, 'a'));
    auto late = open_connector_log();  // rotates
    ASSERT_TRUE(late);
    ASSERT_TRUE(late->write_all("new\n"));
    ASSERT_TRUE(early->write_all("early\n"));
    EXPECT_EQ(testing::read_text(log()), "new\n");
    EXPECT_EQ(testing::read_text(old_log()), std::string(LOG_ROTATE_BYTES + 1, 'a') + "early\n");
}

TEST_F(ConnectorLogTest, AnUncreatableHomeStillWritesToStandardOutput) {
    testing::write_text(dir / "blocker", "file");
    env.set("KORVANE_HOME", (dir / "blocker" / "home").string());
    auto handle = open_connector_log();
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().code, ENOTDIR);
    ::testing::internal::CaptureStdout();
    log_line("nur hier");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nur hier\n");
}

}  // namespace
}  // namespace korvane
